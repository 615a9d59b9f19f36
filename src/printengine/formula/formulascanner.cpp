/*
 * Turns formula text into a vector of tokens and renders errors for people to read.
 * FormulaScanner::scan walks the text once with a single index. It skips blanks and // comments,
 * then picks a branch by the first character: number or currency, name, quoted string, braced
 * reference, #date# literal, or an operator of one or two characters. Each token records its start
 * and length in the source, and the vector ends with one End token or stops at the first Error
 * token, which carries a message. FormulaError::text uses those positions to quote the text
 * concerned, and visibleText, codeOf and isInvisible turn characters that cannot be seen into
 * readable codes.
 */
#include "printengine/formula/formulascanner.h"
#include "printengine/formula/formulaerror.h"

#include <QDateTime>

#include <cmath>

namespace qv::pe {

QString FormulaError::text(const QString &source) const
{
    // The message itself goes through visibleText, so a stray control or format character in it
    // shows as <U+XXXX> rather than vanishing.
    QString t = visibleText(message);
    if (!formulaName.isEmpty())
        t = QStringLiteral("In the formula @%1: %2").arg(formulaName, t);
    // A negative position means the error has no place in the text, so only the message is
    // returned.
    if (position < 0)
        return t;
    // In a text of several lines the line and column are given too.
    QString where = QString::number(position + 1);
    if (source.contains(QLatin1Char('\n'))) {
        const QStringView before = QStringView(source).left(qMin(position, int(source.size())));
        const qsizetype lineStart = before.lastIndexOf(QLatin1Char('\n')) + 1;
        where += QStringLiteral(" (line %1, column %2)").arg(before.count(QLatin1Char('\n')) + 1).arg(position - lineStart + 1);
    }
    // A position at or past the end has no character to quote; errors about a missing closer or an
    // early end land here.
    if (position >= source.size())
        return t + QStringLiteral(" At character %1: the end of the formula.").arg(where);
    constexpr int maxQuoted = 40;
    // At least one character is quoted even for a zero-length error, and at most 40; longer spans
    // get "..." appended.
    QString quoted = visibleText(source.mid(position, qBound(1, length, maxQuoted)));
    if (length > maxQuoted)
        quoted += QStringLiteral("...");
    return t + QStringLiteral(" At character %1: \"%2\".").arg(where, quoted);
}

// Ordinary blanks and line ends count as visible, and so does each half of a well-formed surrogate
// pair. An unpaired half falls through to Other_Surrogate and counts as invisible, as do other
// space separators, controls, format, private-use and unassigned characters.
bool isInvisible(const QString &text, qsizetype i)
{
    const QChar c = text.at(i);
    if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
        return false;
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
        return false; // a character beyond the first plane, shown as it is
    if (c.isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate())
        return false;
    switch (c.category()) {
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned: return true;
    default: return false;
    }
}

QString codeOf(const QString &text, qsizetype i)
{
    // Only the single UTF-16 unit at i is coded, padded to four hex digits and upper-cased, giving
    // text such as U+00A0.
    return QStringLiteral("U+%1").arg(text.at(i).unicode(), 4, 16, QLatin1Char('0')).toUpper();
}

QString shownName(const QString &name)
{
    constexpr qsizetype kShown = 60;
    // Names of up to 60 characters are shown whole; a 75-character name becomes its first 60
    // characters followed by "... (75 characters)".
    if (name.size() <= kShown)
        return name;
    return name.left(kShown) + QStringLiteral("... (%1 characters)").arg(name.size());
}

QString visibleText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    // Each invisible unit becomes <U+XXXX>. Both halves of a valid surrogate pair count as
    // visible, so characters beyond the first plane pass through intact.
    for (qsizetype i = 0; i < text.size(); ++i)
        out += isInvisible(text, i) ? QLatin1Char('<') + codeOf(text, i) + QLatin1Char('>') : QString(text.at(i));
    return out;
}

namespace {

bool isIdentStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
bool isIdentPart(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

} // namespace

std::vector<FormulaToken> FormulaScanner::scan(const QString &src)
{
    std::vector<FormulaToken> out;
    const int n = int(src.size());
    int i = 0;
    // push appends a token and returns a pointer to it, which stays valid only until the next push
    // may reallocate the vector.
    auto push = [&](TokenType t, int start, int len) {
        FormulaToken tok;
        tok.type = t;
        tok.position = start;
        tok.length = len;
        out.push_back(std::move(tok));
        return &out.back();
    };
    // error appends an Error token holding the message and returns the whole vector. Every error
    // path therefore ends the scan with the Error token last and no End token.
    auto error = [&](int start, int len, const QString &message) {
        push(TokenType::Error, start, len)->text = message;
        return out;
    };
    while (true) {
        // Skips blanks, including form feed, vertical tab and U+00A0, and // comments. A comment
        // runs up to the line end but not through it; the line end is then skipped as a blank on
        // the next pass.
        while (i < n) {
            const QChar c = src[i];
            if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n')
                || c == QChar(0xA0) || c == QLatin1Char('\f') || c == QLatin1Char('\v')) {
                ++i;
            } else if (c == QLatin1Char('/') && i + 1 < n && src[i + 1] == QLatin1Char('/')) {
                while (i < n && src[i] != QLatin1Char('\n') && src[i] != QLatin1Char('\r'))
                    ++i;
            } else {
                break;
            }
        }
        // The End token sits at the text's length with zero length, so an error reported on it
        // points past the last character.
        if (i >= n) {
            push(TokenType::End, n, 0);
            return out;
        }
        const int start = i;
        const QChar c = src[i];
        const ushort u = c.unicode();
        // A number starts with an ASCII digit, a dot followed by a digit, or $ followed by a digit
        // or a dot. Digits are limited to code units below 128 because QChar::isDigit also accepts
        // digits of other scripts.
        if ((c.isDigit() && u < 128) || (c == QLatin1Char('.') && i + 1 < n && src[i + 1].isDigit())
            || (c == QLatin1Char('$') && i + 1 < n && (src[i + 1].isDigit() || src[i + 1] == QLatin1Char('.')))) {
            const bool currency = c == QLatin1Char('$');
            if (currency)
                ++i;
            const int digits = i;
            while (i < n && src[i].unicode() < 128 && src[i].isDigit())
                ++i;
            // At most one dot is taken and there is no exponent: "1.2.3" scans as 1.2 followed by
            // .3, and "5." is read as 5.
            if (i < n && src[i] == QLatin1Char('.')) {
                ++i;
                while (i < n && src[i].unicode() < 128 && src[i].isDigit())
                    ++i;
            }
            bool ok = false;
            const double v = QStringView(src).mid(digits, i - digits).toString().toDouble(&ok);
            if (!ok || !std::isfinite(v)) {
                // Refused either way, but named truly: 0.000...1 is too small, not too large.
                const QStringView text = QStringView(src).mid(digits, i - digits);
                // belowOne stays true only when every character before the dot, or every character
                // if there is no dot, is 0. Such text is reported as too small and anything else
                // as too large.
                bool belowOne = true;
                for (const QChar d : text) {
                    if (d == QLatin1Char('.'))
                        break;
                    belowOne = belowOne && d == QLatin1Char('0');
                }
                return error(start, i - start, belowOne ? QStringLiteral("The number is too small: it is closer to 0 than any number a formula can hold.")
                                                        : QStringLiteral("The number is too large."));
            }
            // A letter right after the digits, as in 12abc or 1e5, is refused. The error span
            // includes that first letter, so 12abc gives position 0 and length 3.
            if (i < n && isIdentStart(src[i]))
                return error(start, i + 1 - start, QStringLiteral("A number must not run into a name."));
            // The token's span includes the $, but its value is taken from the digits alone.
            push(currency ? TokenType::Currency : TokenType::Number, start, i - start)->number = v;
            continue;
        }
        if (isIdentStart(c)) {
            while (i < n && isIdentPart(src[i]))
                ++i;
            // Only the first character must be a start character. Lower-casing makes names ignore
            // case, while position and length still refer to the original spelling.
            push(TokenType::Identifier, start, i - start)->text = src.mid(start, i - start).toLower();
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            // The quote doubled inside the string stands for one quote.
            QString value;
            ++i;
            bool closed = false;
            // Line breaks may appear inside a string. Example: 'it''s' yields the value it's with
            // length 7.
            while (i < n) {
                if (src[i] == c) {
                    if (i + 1 < n && src[i + 1] == c) {
                        value += c;
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                value += src[i++];
            }
            // An unclosed string reports the span from the opening quote to the end of the text
            // and names the quote that is missing.
            if (!closed)
                return error(start, n - start, QStringLiteral("The string has no closing %1.")
                                                   .arg(c == QLatin1Char('"') ? QStringLiteral("double quote")
                                                                              : QStringLiteral("quote")));
            push(TokenType::String, start, i - start)->text = value;
            continue;
        }
        if (c == QLatin1Char('{')) {
            // A reference must close on its own line: the search stops at }, at another {, or at a
            // line end, and the error span runs up to that stop.
            int j = i + 1;
            while (j < n && src[j] != QLatin1Char('}') && src[j] != QLatin1Char('{') && src[j] != QLatin1Char('\r')
                   && src[j] != QLatin1Char('\n'))
                ++j;
            if (j >= n || src[j] != QLatin1Char('}'))
                return error(start, j - start, QStringLiteral("The } closing the reference is missing."));
            QString inner = src.mid(i + 1, j - i - 1);
            TokenType t = TokenType::FieldRef;
            // A single leading @ or ? picks the kind, and the rest is trimmed after the marker is
            // removed, so {@ Total } names Total. Case is kept here, unlike for identifiers.
            if (inner.startsWith(QLatin1Char('@'))) {
                t = TokenType::FormulaRef;
                inner.remove(0, 1);
            } else if (inner.startsWith(QLatin1Char('?'))) {
                t = TokenType::ParameterRef;
                inner.remove(0, 1);
            }
            inner = inner.trimmed();
            if (inner.isEmpty())
                return error(start, j + 1 - start, QStringLiteral("The reference is empty."));
            // A plain field reference needs a dot, as in {Orders.Amount}; formula and parameter
            // names do not.
            if (t == TokenType::FieldRef && !inner.contains(QLatin1Char('.')))
                return error(start, j + 1 - start,
                             QStringLiteral("A field reference is written {Table.Field}, a formula {@Name} and a parameter {?Name}."));
            push(t, start, j + 1 - start)->text = inner;
            i = j + 1;
            continue;
        }
        if (c == QLatin1Char('#')) {
            int j = i + 1;
            // The closing # is looked for at most 40 units ahead, so a literal's inner text holds
            // at most 39 characters. A # further away than that is reported as missing.
            while (j < n && src[j] != QLatin1Char('#') && j - i < 40)
                ++j;
            if (j >= n || src[j] != QLatin1Char('#'))
                return error(start, j - start, QStringLiteral("The # closing the date literal is missing."));
            const QString inner = src.mid(i + 1, j - i - 1).trimmed();
            // The token is pushed before its kind is known. tok is used only while no other push
            // happens, and it is removed again when no format fits.
            FormulaToken *tok = push(TokenType::DateTimeLiteral, start, j + 1 - start);
            i = j + 1;
            // Formats are tried in order: date, then time with and then without seconds, then
            // date-time with and then without seconds. Example: #2000-01-01# gives kind 1 and day
            // 2451545.
            const QDate d = QDate::fromString(inner, QStringLiteral("yyyy-MM-dd"));
            if (d.isValid()) {
                tok->literalKind = 1;
                tok->number = double(d.toJulianDay());
                continue;
            }
            // A time is held as seconds after midnight: #8:30# gives 30600.
            QTime t = QTime::fromString(inner, QStringLiteral("H:mm:ss"));
            if (!t.isValid())
                t = QTime::fromString(inner, QStringLiteral("H:mm"));
            if (t.isValid()) {
                tok->literalKind = 2;
                tok->number = t.msecsSinceStartOfDay() / 1000.0;
                continue;
            }
            QDateTime dt = QDateTime::fromString(inner, QStringLiteral("yyyy-MM-dd H:mm:ss"));
            if (!dt.isValid())
                dt = QDateTime::fromString(inner, QStringLiteral("yyyy-MM-dd H:mm"));
            if (dt.isValid()) {
                tok->literalKind = 3;
                // #2000-01-01 8:30# gives 2451545 * 86400 + 30600 = 211813518600, the same
                // encoding FormulaValue uses for date-times.
                tok->number = double(dt.date().toJulianDay()) * 86400.0 + dt.time().msecsSinceStartOfDay() / 1000.0;
                continue;
            }
            // The provisional token is dropped so that the Error token takes its place.
            out.pop_back();
            return error(start, j + 1 - start,
                         QStringLiteral("A date or time literal is written #yyyy-mm-dd#, #hh:mm:ss# or #yyyy-mm-dd hh:mm:ss#."));
        }
        // two looks at the next character without consuming it; len counts the characters the
        // operator takes.
        auto two = [&](char second) { return i + 1 < n && src[i + 1] == QLatin1Char(second); };
        TokenType t;
        int len = 1;
        switch (u) {
        case '(': t = TokenType::LParen; break;
        case ')': t = TokenType::RParen; break;
        case '[': t = TokenType::LBracket; break;
        case ']': t = TokenType::RBracket; break;
        case ',': t = TokenType::Comma; break;
        case ';': t = TokenType::Semicolon; break;
        case '+': t = TokenType::Plus; break;
        case '-': t = TokenType::Minus; break;
        case '*': t = TokenType::Star; break;
        // A single / is division; a // has already been consumed as a comment by the skip loop.
        case '/': t = TokenType::Slash; break;
        case '^': t = TokenType::Caret; break;
        case '&': t = TokenType::Amp; break;
        case '=': t = TokenType::Eq; break;
        case ':':
            // A lone : is no operator; only := is accepted.
            if (!two('='))
                return error(start, 1, QStringLiteral("A : must be followed by = to assign a value."));
            t = TokenType::Assign;
            len = 2;
            break;
        case '<':
            // <> and <= are checked before falling back to <.
            t = two('>') ? TokenType::Ne : two('=') ? TokenType::Le : TokenType::Lt;
            len = t == TokenType::Lt ? 1 : 2;
            break;
        case '>':
            t = two('=') ? TokenType::Ge : TokenType::Gt;
            len = t == TokenType::Gt ? 1 : 2;
            break;
        default: {
            // An invisible character is named by its code, because printing it would show nothing.
            const QString shown = isInvisible(src, start) ? codeOf(src, start) : QString(c);
            return error(start, 1, QStringLiteral("The character %1 is not allowed here.").arg(shown));
        }
        }
        push(t, start, len);
        i += len;
    }
}

} // namespace qv::pe

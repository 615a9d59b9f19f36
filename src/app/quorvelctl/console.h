#pragma once

#include <QString>

#include <cstdio>

namespace qv::ctl {

//! \a text with every control character but the line feed and the tab shown
//! as an escape ("\x1b" for ESC, "\x00" for NUL, "\x7f" for DEL, "\x85" for the
//! C1 character U+0085), so what a report file or INI text holds can never
//! drive the terminal, and a NUL never cuts a line short. Characters that
//! cannot be seen or that reorder the text after them are shown by their code
//! as the formula messages write them ("<U+202E>", "<U+3000>"): format
//! characters, separators other than the space, and the characters that are
//! ignored when shown (U+034F, U+3164, variation selectors ...), so one name
//! cannot pass for another.
inline QString visible(const QString &text)
{
    const auto isControl = [](char32_t c) { return (c < 0x20 && c != U'\n' && c != U'\t') || (c >= 0x7f && c <= 0x9f); };
    const auto isHidden = [](char32_t c) {
        if (c == U' ')
            return false;
        switch (QChar::category(c)) {
        case QChar::Other_Format:
        case QChar::Separator_Space:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
        case QChar::Other_Surrogate: // a lone half of a pair
            return true;
        default:
            break;
        }
        // Shown as nothing although not format characters: the combining
        // grapheme joiner, the Hangul fillers, the variation selectors.
        return c == 0x034f || c == 0x115f || c == 0x1160 || c == 0x3164 || c == 0xffa0
            || (c >= 0x180b && c <= 0x180f) || (c >= 0xfe00 && c <= 0xfe0f) || (c >= 0xe0100 && c <= 0xe01ef);
    };
    qsizetype i = 0;
    while (i < text.size() && text[i].unicode() < 0x7f && !isControl(text[i].unicode()))
        ++i;
    if (i == text.size())
        return text;
    QString shown = text.left(i);
    shown.reserve(text.size() + 16);
    while (i < text.size()) {
        char32_t c = text[i].unicode();
        qsizetype width = 1;
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            width = 2;
        }
        if (isControl(c))
            shown += QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
        else if (isHidden(c))
            shown += QStringLiteral("<U+%1>").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper();
        else
            shown += text.mid(i, width);
        i += width;
    }
    return shown;
}

//! Writes \a text to \a stream as UTF-8 with its control characters escaped.
inline void write(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = visible(text).toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

//! A line of the command's output.
inline void out(const QString &text)
{
    write(stdout, text + QLatin1Char('\n'));
    std::fflush(stdout);
}

//! A line on standard error, as it is (a message that names its file first).
inline void errLine(const QString &text)
{
    write(stderr, text + QLatin1Char('\n'));
}

//! A line on standard error, marked with the tool's name.
inline void err(const QString &text)
{
    errLine(QStringLiteral("quorvelctl: ") + text);
}

//! A command-line fault: the message on standard error; answers the exit code 2.
inline int usageError(const QString &text)
{
    err(text + QStringLiteral("; see quorvelctl --help"));
    return 2;
}

} // namespace qv::ctl

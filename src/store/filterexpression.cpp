/*
 * Turns a filter text such as [Name] = 'Sm*' AND NOT [Suspended] into a parenthesised SQL
 * condition with ? placeholders, plus the values to bind, checked against one table's fields. A
 * lexer reads one token ahead, and a recursive-descent parser checks each field's type against its
 * value while building a node tree. Each node writes its SQL and appends its values in the same
 * order, so placeholders and values line up. Errors throw a FilterSyntax StoreError with a 1-based
 * position. filterQuote and filterEquals write values that the parser reads back literally.
 */
#include "filterexpression.h"

#include "sqldialect.h"
#include "storeerror.h"
#include "tableschema.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>

#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace qv {

namespace {

// Deeper nesting of parentheses and NOTs than this is refused rather than
// risking the stack; real filters nest two or three levels.
constexpr int kMaxDepth = 100;

QString quotedColumn(const QString &name)
{
    return SqlDialect::quoted(name);
}

// A null QString binds as SQL NULL, which equals nothing; the empty text of
// '' must bind as an empty text.
QString nonNull(const QString &text)
{
    return text.isNull() ? QString(QLatin1String("")) : text;
}

// ---------------------------------------------------------------------------
// The tree. Each node writes itself in parentheses, so the SQL keeps the
// grouping of the filter whatever surrounds it.

class Node
{
public:
    virtual ~Node() = default;
    // Appends this node's SQL to sql and its bound values to values; each ? written must be
    // matched by exactly one value appended in the same order.
    virtual void write(QString &sql, QVariantList &values) const = 0;
};

using NodePtr = std::unique_ptr<Node>;

//! [field] OP value
class Comparison : public Node
{
public:
    Comparison(QString column, QString op, QVariant value)
        : m_column(std::move(column)), m_op(std::move(op)), m_value(std::move(value))
    {
    }

    void write(QString &sql, QVariantList &values) const override
    {
        // The value is never put into the SQL text. For example, [Age] > 30 writes (quoted Age >
        // ?) and binds 30; the operator is one of the six the lexer accepts.
        sql += QStringLiteral("(%1 %2 ?)").arg(quotedColumn(m_column), m_op);
        values << m_value;
    }

private:
    QString m_column;
    QString m_op;
    QVariant m_value;
};

//! [field] = 'prefix*' and [field] <> 'prefix*'. substr keeps the match exact
//! and case-sensitive on both databases, where LIKE would not be on SQLite.
class PrefixMatch : public Node
{
public:
    PrefixMatch(QString column, bool negated, QString prefix)
        : m_column(std::move(column)), m_negated(negated), m_prefix(std::move(prefix))
    {
    }

    void write(QString &sql, QVariantList &values) const override
    {
        sql += QStringLiteral("(substr(%1, 1, ?) %2 ?)")
                   .arg(quotedColumn(m_column), m_negated ? QStringLiteral("<>") : QStringLiteral("="));
        // Both databases count characters, not UTF-16 units.
        values << int(m_prefix.toUcs4().size()) << nonNull(m_prefix);
    }

private:
    QString m_column;
    bool m_negated;
    QString m_prefix;
};

//! A Boolean field standing alone. A row whose value is empty (NULL) passes
//! neither [field] nor NOT [field].
class BooleanField : public Node
{
public:
    explicit BooleanField(QString column) : m_column(std::move(column)) {}

    void write(QString &sql, QVariantList &values) const override
    {
        sql += QStringLiteral("(%1 = ?)").arg(quotedColumn(m_column));
        values << true;
    }

private:
    QString m_column;
};

class Negation : public Node
{
public:
    explicit Negation(NodePtr operand) : m_operand(std::move(operand)) {}

    void write(QString &sql, QVariantList &values) const override
    {
        // The operand writes its own parentheses, so NOT [A] = 1 becomes (NOT (A = ?)).
        sql += QStringLiteral("(NOT ");
        m_operand->write(sql, values);
        sql += QLatin1Char(')');
    }

private:
    NodePtr m_operand;
};

//! Two or more operands joined by AND or by OR.
class Junction : public Node
{
public:
    Junction(QString op, std::vector<NodePtr> operands) : m_op(std::move(op)), m_operands(std::move(operands)) {}

    void write(QString &sql, QVariantList &values) const override
    {
        sql += QLatin1Char('(');
        // A chain of one operator forms a single flat junction: [A] AND [B] AND [C] writes three
        // operands joined by AND, not two nested pairs.
        for (std::size_t i = 0; i < m_operands.size(); ++i) {
            if (i > 0)
                sql += QLatin1Char(' ') + m_op + QLatin1Char(' ');
            m_operands[i]->write(sql, values);
        }
        sql += QLatin1Char(')');
    }

private:
    QString m_op;
    std::vector<NodePtr> m_operands;
};

// ---------------------------------------------------------------------------
// Tokens

enum class TokenKind {
    End,
    Field,      // [name]; text is the name
    Text,       // 'quoted'; text is the value with '' and ** undone
    Number,     // text is the digits with their sign
    // The grammar accepts no Word, so a stray word surfaces as an unexpected token or a missing
    // value.
    Word,       // any other word; only ever an error
    And,
    Or,
    Not,
    True,
    False,
    Operator,   // text is = <> < > <= >=
    OpenParen,
    CloseParen,
};

struct Token
{
    TokenKind kind = TokenKind::End;
    int position = 0; // 1-based, where the token starts
    QString text;
    // Used in error messages. For Text it still has its quotes and escapes, unlike text.
    QString raw;      // as written in the filter
    bool prefix = false; // a Text ending in a single *
};

// ---------------------------------------------------------------------------
// The parser: recursive descent over tokens read one ahead.
//
//   filter     := or END
//   or         := and { OR and }
//   and        := not { AND not }
//   not        := NOT not | primary
//   primary    := '(' or ')' | field [ OPERATOR value ]

class Parser
{
public:
    // Both are kept by reference, so the text and the table must outlive the parser.
    Parser(const QString &text, const TableDef &table) : m_text(text), m_table(table) {}

    // The whole text must be used: in "[A] = 1 )" the surplus ")" fails as unexpected.
    NodePtr parseFilter()
    {
        NodePtr node = parseOr(0);
        if (peek().kind != TokenKind::End)
            unexpected(peek());
        return node;
    }

private:
    [[noreturn]] void fail(const QString &what, int position) const
    {
        throw StoreError(StoreErrorCode::FilterSyntax,
                         QStringLiteral("Filter \"%1\" : %2 at position %3").arg(m_text, what, QString::number(position)),
                         {QStringLiteral("Filter: %1").arg(m_text), QStringLiteral("Table: %1").arg(m_table.fileName)});
    }

    [[noreturn]] void unexpected(const Token &token) const
    {
        fail(QStringLiteral("unexpected \"%1\"").arg(token.raw), token.position);
    }

    const Token &peek()
    {
        if (!m_hasPeeked) {
            m_peeked = lex();
            m_hasPeeked = true;
        }
        return m_peeked;
    }

    // Moves the peeked token out and clears the flag, so the following peek lexes afresh.
    Token next()
    {
        peek();
        m_hasPeeked = false;
        return std::move(m_peeked);
    }

    // -- lexing ---------------------------------------------------------------

    Token lex()
    {
        const int n = int(m_text.size());
        while (m_pos < n && m_text.at(m_pos).isSpace())
            ++m_pos;

        Token token;
        if (m_pos >= n) {
            // The end sits right after the last character that is not a blank.
            int last = n - 1;
            while (last >= 0 && m_text.at(last).isSpace())
                --last;
            // For "[A] = 1  " the last non-blank is index 6, so the end sits at position 8, right
            // after the 1.
            token.position = last + 2;
            return token;
        }

        const int start = m_pos;
        token.position = start + 1;
        const QChar c = m_text.at(start);

        if (c == QLatin1Char('[')) {
            // A name runs to the first ']', so it may hold blanks but no ']'; a name of only
            // blanks fails.
            const int close = int(m_text.indexOf(QLatin1Char(']'), start + 1));
            if (close < 0)
                fail(QStringLiteral("a closing bracket is missing for the field name"), token.position);
            token.kind = TokenKind::Field;
            token.text = m_text.mid(start + 1, close - start - 1);
            if (token.text.trimmed().isEmpty())
                fail(QStringLiteral("a field name is expected inside the brackets"), token.position);
            m_pos = close + 1;
        } else if (c == QLatin1Char('\'')) {
            lexText(token);
        } else if (c.isDigit() || c == QLatin1Char('-')) {
            // An optional minus followed by digits only. "1.5" lexes as 1 and then fails on ".",
            // and a lone "-" fails at once.
            int end = start + 1;
            while (end < n && m_text.at(end).isDigit())
                ++end;
            if (c == QLatin1Char('-') && end == start + 1)
                fail(QStringLiteral("unexpected character \"-\""), token.position);
            token.kind = TokenKind::Number;
            token.text = m_text.mid(start, end - start);
            m_pos = end;
        } else if (c.isLetter() || c == QLatin1Char('_')) {
            int end = start + 1;
            while (end < n && (m_text.at(end).isLetterOrNumber() || m_text.at(end) == QLatin1Char('_')))
                ++end;
            token.text = m_text.mid(start, end - start);
            // Keywords match in any case, so "and" and "And" both join operands.
            const QString word = token.text.toUpper();
            if (word == QLatin1String("AND"))
                token.kind = TokenKind::And;
            else if (word == QLatin1String("OR"))
                token.kind = TokenKind::Or;
            else if (word == QLatin1String("NOT"))
                token.kind = TokenKind::Not;
            else if (word == QLatin1String("TRUE"))
                token.kind = TokenKind::True;
            else if (word == QLatin1String("FALSE"))
                token.kind = TokenKind::False;
            else
                token.kind = TokenKind::Word;
            m_pos = end;
        } else if (c == QLatin1Char('=')) {
            token.kind = TokenKind::Operator;
            m_pos = start + 1;
        } else if (c == QLatin1Char('<') || c == QLatin1Char('>')) {
            // '<' may absorb a following '=' or '>', and '>' only '='. So "<>", "<=" and ">=" are
            // single tokens, while "><" is two.
            token.kind = TokenKind::Operator;
            m_pos = start + 1;
            if (m_pos < n) {
                const QChar d = m_text.at(m_pos);
                if (d == QLatin1Char('=') || (c == QLatin1Char('<') && d == QLatin1Char('>')))
                    ++m_pos;
            }
        } else if (c == QLatin1Char('(')) {
            token.kind = TokenKind::OpenParen;
            m_pos = start + 1;
        } else if (c == QLatin1Char(')')) {
            token.kind = TokenKind::CloseParen;
            m_pos = start + 1;
        } else {
            fail(QStringLiteral("unexpected character \"%1\"").arg(c), token.position);
        }

        token.raw = m_text.mid(start, m_pos - start);
        if (token.kind == TokenKind::Operator)
            token.text = token.raw;
        return token;
    }

    // 'text': '' is one quote, ** one star; a single * right before the
    // closing quote marks a prefix; any other single * is a star.
    void lexText(Token &token)
    {
        const int n = int(m_text.size());
        const auto quoteAt = [&](int i) { return i < n && m_text.at(i) == QLatin1Char('\''); };
        const auto starAt = [&](int i) { return i < n && m_text.at(i) == QLatin1Char('*'); };

        token.kind = TokenKind::Text;
        // Starts after the opening quote. For example, 'O''Brien' gives O'Brien and 'a**b' gives
        // a*b.
        int i = m_pos + 1;
        for (;;) {
            if (i >= n)
                fail(QStringLiteral("a closing quote is missing for the text"), token.position);
            if (quoteAt(i)) {
                if (quoteAt(i + 1)) {
                    token.text += QLatin1Char('\'');
                    i += 2;
                    continue;
                }
                m_pos = i + 1;
                return;
            }
            if (starAt(i)) {
                if (starAt(i + 1)) {
                    token.text += QLatin1Char('*');
                    i += 2;
                } else if (quoteAt(i + 1) && !quoteAt(i + 2)) {
                    token.prefix = true;
                    ++i;
                } else {
                    token.text += QLatin1Char('*');
                    ++i;
                }
                continue;
            }
            token.text += m_text.at(i);
            ++i;
        }
    }

    // -- grammar --------------------------------------------------------------

    void checkDepth(int depth, int position) const
    {
        // Depth counts nested parentheses and NOTs, not AND or OR operands.
        if (depth > kMaxDepth)
            fail(QStringLiteral("the filter nests too deeply"), position);
    }

    NodePtr parseOr(int depth)
    {
        // Parentheses raise the depth through parsePrimary, which calls parseOr(depth + 1).
        checkDepth(depth, peek().position);
        std::vector<NodePtr> operands;
        operands.push_back(parseAnd(depth));
        while (peek().kind == TokenKind::Or) {
            next();
            operands.push_back(parseAnd(depth));
        }
        // A lone operand is returned bare, with no junction around it.
        if (operands.size() == 1)
            return std::move(operands.front());
        return std::make_unique<Junction>(QStringLiteral("OR"), std::move(operands));
    }

    NodePtr parseAnd(int depth)
    {
        std::vector<NodePtr> operands;
        operands.push_back(parseNot(depth));
        while (peek().kind == TokenKind::And) {
            next();
            operands.push_back(parseNot(depth));
        }
        if (operands.size() == 1)
            return std::move(operands.front());
        return std::make_unique<Junction>(QStringLiteral("AND"), std::move(operands));
    }

    NodePtr parseNot(int depth)
    {
        if (peek().kind != TokenKind::Not)
            return parsePrimary(depth);
        const Token notToken = next();
        checkDepth(depth + 1, notToken.position);
        // Recursing here makes NOT NOT [B] two nested negations, each one level deeper.
        return std::make_unique<Negation>(parseNot(depth + 1));
    }

    NodePtr parsePrimary(int depth)
    {
        // A primary is either a parenthesised group or a field; any other token fails here.
        const Token token = next();
        if (token.kind == TokenKind::OpenParen) {
            NodePtr inner = parseOr(depth + 1);
            if (peek().kind != TokenKind::CloseParen)
                fail(QStringLiteral("a closing parenthesis is expected"), peek().position);
            next();
            return inner;
        }
        if (token.kind != TokenKind::Field)
            fail(QStringLiteral("a field in square brackets is expected"), token.position);

        const FieldDef *field = m_table.field(token.text);
        if (!field)
            fail(QStringLiteral("unknown field [%1]").arg(token.text), token.position);

        // A field followed by an operator is a comparison. Standing alone it must be Boolean, and
        // any other bare field fails.
        if (peek().kind == TokenKind::Operator)
            return parseComparison(*field);
        if (field->type == FieldType::Boolean)
            return std::make_unique<BooleanField>(field->name);
        fail(QStringLiteral("a comparison (=, <>, <, >, <=, >=) is expected after [%1]").arg(field->name),
             peek().position);
    }

    NodePtr parseComparison(const FieldDef &field)
    {
        // The operator is known to be an Operator token here, because parsePrimary peeked it.
        const Token op = next();
        const Token value = next();
        switch (value.kind) {
        case TokenKind::Text:
        case TokenKind::Number:
        case TokenKind::True:
        case TokenKind::False:
            break;
        default:
            fail(QStringLiteral("a value is expected"), value.position);
        }

        const bool equality = op.text == QLatin1String("=") || op.text == QLatin1String("<>");
        // The text with a trailing single star given back as a star: that is
        // what it means to <, >, <=, >= and to anything but text fields.
        const QString literal = value.prefix ? value.text + QLatin1Char('*') : value.text;

        switch (field.type) {
        case FieldType::Text:
        case FieldType::Memo:
            if (value.kind != TokenKind::Text)
                fail(QStringLiteral("[%1] is text: compare it with a quoted text").arg(field.name), value.position);
            // A prefix match applies only to = and <> on text fields. [Name] >= 'Sm*' compares
            // with the literal Sm*.
            if (value.prefix && equality)
                return std::make_unique<PrefixMatch>(field.name, op.text == QLatin1String("<>"), value.text);
            return std::make_unique<Comparison>(field.name, op.text, nonNull(literal));

        case FieldType::Short:
        case FieldType::Long:
        case FieldType::Counter: {
            if (value.kind != TokenKind::Number)
                fail(QStringLiteral("[%1] is a number: compare it with a number").arg(field.name), value.position);
            bool ok = false;
            // A number too long for a 64-bit integer fails toLongLong and gets the same message;
            // 3000000000 parses but is refused as beyond int.
            const qlonglong number = value.text.toLongLong(&ok);
            if (!ok || number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
                fail(QStringLiteral("%1 is outside the range of 32-bit integers").arg(value.text), value.position);
            return std::make_unique<Comparison>(field.name, op.text, int(number));
        }

        case FieldType::Boolean:
            if (value.kind != TokenKind::True && value.kind != TokenKind::False)
                fail(QStringLiteral("[%1] is true or false: compare it with TRUE or FALSE").arg(field.name),
                     value.position);
            // Boolean fields take only = and <>, and the error points at the operator.
            if (!equality)
                fail(QStringLiteral("[%1] is true or false: only = and <> apply").arg(field.name), op.position);
            return std::make_unique<Comparison>(field.name, op.text, value.kind == TokenKind::True);

        case FieldType::Date: {
            if (value.kind != TokenKind::Text)
                fail(QStringLiteral("[%1] is a date: compare it with a quoted date 'YYYY-MM-DD'").arg(field.name),
                     value.position);
            static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
            // The pattern demands four, two and two digits before fromString runs. A one-digit
            // month is refused by the pattern, and month 13 by isValid.
            const QDate date = form.match(literal).hasMatch() ? QDate::fromString(literal, Qt::ISODate) : QDate();
            if (!date.isValid())
                fail(QStringLiteral("%1 is not a date of the form 'YYYY-MM-DD'").arg(value.raw), value.position);
            return std::make_unique<Comparison>(field.name, op.text, date);
        }

        case FieldType::Timestamp: {
            if (value.kind != TokenKind::Text)
                fail(QStringLiteral("[%1] is a time stamp: compare it with a quoted 'YYYY-MM-DD hh:mm:ss'")
                         .arg(field.name),
                     value.position);
            const QDateTime stamp = parseTimestamp(literal);
            if (!stamp.isValid())
                fail(QStringLiteral("%1 is not a time stamp of the form 'YYYY-MM-DD hh:mm:ss'").arg(value.raw),
                     value.position);
            return std::make_unique<Comparison>(field.name, op.text, stamp);
        }
        }
        // Reached only for field types that the switch above does not handle.
        fail(QStringLiteral("[%1] cannot be compared").arg(field.name), value.position);
    }

    // YYYY-MM-DD hh:mm:ss or YYYY-MM-DDThh:mm:ss, optionally with .zzz.
    static QDateTime parseTimestamp(const QString &text)
    {
        // A space or a T may separate date and time, and milliseconds, when present, are exactly
        // three digits. QDate and QTime then refuse values out of range, such as hour 24.
        static const QRegularExpression form(
            QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})[ T](\\d{2}):(\\d{2}):(\\d{2})(?:\\.(\\d{3}))?$"));
        const QRegularExpressionMatch m = form.match(text);
        if (!m.hasMatch())
            return {};
        const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(),
                         m.captured(7).isEmpty() ? 0 : m.captured(7).toInt());
        if (!date.isValid() || !time.isValid())
            return {};
        return QDateTime(date, time);
    }

    const QString &m_text;
    const TableDef &m_table;
    int m_pos = 0; // 0-based index of the next character to lex
    Token m_peeked;
    bool m_hasPeeked = false;
};

} // namespace

FilterExpression::FilterExpression() = default;

// Blank text keeps the text but gives no SQL and no values. A syntax error throws before any
// filter is returned.
FilterExpression FilterExpression::parse(const QString &text, const TableDef &table)
{
    FilterExpression filter;
    filter.m_text = text;
    if (text.trimmed().isEmpty())
        return filter;
    const NodePtr tree = Parser(text, table).parseFilter();
    tree->write(filter.m_sql, filter.m_values);
    return filter;
}

QString FilterExpression::sql() const
{
    // Gives a condition that always holds when there is no filter, so callers can always write it
    // after WHERE.
    return m_sql.isEmpty() ? QStringLiteral("1=1") : m_sql;
}

QString filterQuote(const QString &value)
{
    QString quoted = value;
    // Quotes and stars are doubled so that the parser reads the value back exactly. For example,
    // ab* becomes 'ab**', a plain text with no prefix mark.
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    quoted.replace(QLatin1Char('*'), QStringLiteral("**"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString filterEquals(const QString &field, const QString &value)
{
    // For example, the field Access Group and the value Sys* give [Access Group] = 'Sys**', an
    // exact match.
    return QStringLiteral("[%1] = %2").arg(field, filterQuote(value));
}

} // namespace qv

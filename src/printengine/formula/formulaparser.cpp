/*
 * Turns a formula's source into a FormulaNode tree by recursive descent. The constructor scans the
 * whole text into tokens once; parse then reads semicolon-separated statements through sequence,
 * and each grammar level (statement, expression, or, and, not, comparison, range, additive,
 * multiplicative, unary, power, postfix, primary) calls the next tighter one for its operands. All
 * levels share the token cursor m_pos, the nesting counter m_nesting, the stack of open brackets
 * m_open and the single m_error; a failure records the first error and returns null, and every
 * caller passes the null straight up. Recursion is bounded by enter and maxNesting, subtree height
 * by binary and maxDepth.
 */
#include "printengine/formula/formulaparser.h"

#include <algorithm>

namespace qv::pe {

namespace {

// Words that can be neither a variable name nor a bare value; isReserved matches them exactly
// against identifier text.
const char *const reservedWords[] = {
    "and", "or", "not", "in", "to", "if", "then", "else", "true", "false", "mod", "startswith", "like",
    "array", "global", "shared", "local", "numbervar", "currencyvar", "stringvar", "booleanvar", "datevar",
    "timevar", "datetimevar", "beforereadingrecords", "whilereadingrecords", "whileprintingrecords",
};

// These three start an EvaluationTime statement; being reserved as well, they can never be read as
// names or values.
bool isEvaluationTime(const QString &w)
{
    return w == QLatin1String("beforereadingrecords") || w == QLatin1String("whilereadingrecords")
        || w == QLatin1String("whileprintingrecords");
}

} // namespace

// Passes a failure up as null; whoever failed has already recorded the error in m_error.
#define QV_TRY(node) \
    if (!(node))     \
        return nullptr;

bool FormulaParser::isReserved(const QString &w)
{
    return std::any_of(std::begin(reservedWords), std::end(reservedWords),
                       [&](const char *r) { return w == QLatin1String(r); });
}

// Gives the scalar type for a variable-type keyword and a default type with kind None for any
// other word, which statement and declaration use as the test for a type word.
FormulaType FormulaParser::typeKeyword(const QString &w)
{
    static const std::pair<const char *, ValueKind> types[] = {
        {"numbervar", ValueKind::Number}, {"currencyvar", ValueKind::Currency}, {"stringvar", ValueKind::String},
        {"booleanvar", ValueKind::Boolean}, {"datevar", ValueKind::Date}, {"timevar", ValueKind::Time},
        {"datetimevar", ValueKind::DateTime},
    };
    for (const auto &[word, kind] : types)
        if (w == QLatin1String(word))
            return FormulaType::scalar(kind);
    return {};
}

// The token list is built here and never changes length afterwards, so references that peek and
// advance return stay valid for the parser's lifetime.
FormulaParser::FormulaParser(const QString &source) : m_source(source), m_tokens(FormulaScanner::scan(source)) {}

// The error is written only when parsing fails, and error may be null when the caller wants just
// the tree.
std::unique_ptr<FormulaNode> FormulaParser::parse(const QString &source, FormulaError *error)
{
    FormulaParser p(source);
    NodePtr tree;
    const FormulaToken &last = p.m_tokens.back();
    // The scanner stopped at a bad token; turning it into End lets the grammar run over the text
    // before it.
    if (last.type == TokenType::Error) {
        // Scanning stops at the first bad token; report it unless the text
        // before it already fails.
        p.m_tokens.back().type = TokenType::End;
        tree = p.sequence(TokenType::End);
        // If the text before the bad token parses, or fails only at or after it, the bad token
        // itself is reported with its own text as the message; a failure earlier in the text is a
        // real syntax error and is kept.
        if (tree || p.m_error.position >= last.position) {
            p.m_error = FormulaError{FormulaSyntaxError, last.position, last.length, last.text, {}};
            tree.reset();
        }
    } else {
        tree = p.sequence(TokenType::End);
    }
    if (!tree && error)
        *error = p.m_error;
    return tree;
}

// Clamps to the last token, so looking past the end always yields the final End token instead of
// reading out of range.
const FormulaToken &FormulaParser::peek(size_t ahead) const
{
    return m_tokens[std::min(m_pos + ahead, m_tokens.size() - 1)];
}

// Never moves past the last token, so repeated calls at the end keep returning End; the token
// returned is the one under the cursor before moving.
const FormulaToken &FormulaParser::advance()
{
    const FormulaToken &t = peek();
    if (m_pos + 1 < m_tokens.size())
        ++m_pos;
    return t;
}

// Only identifier tokens match, so a string literal spelled like a keyword is never taken for one.
bool FormulaParser::isWord(const char *word, size_t ahead) const
{
    const FormulaToken &t = peek(ahead);
    return t.type == TokenType::Identifier && t.text == QLatin1String(word);
}

// The node spans only the token for now; callers widen length once they know where the construct
// ends.
std::unique_ptr<FormulaNode> FormulaParser::make(NodeKind kind, const FormulaToken &at)
{
    auto n = std::make_unique<FormulaNode>();
    n->kind = kind;
    n->position = at.position;
    n->length = at.length;
    return n;
}

// Only the first error is kept, so messages produced while the recursion unwinds cannot replace
// it. The error kind is picked from the message text: the "nested too deeply" text used by enter
// and binary yields FormulaTooComplex, any other text FormulaSyntaxError.
std::unique_ptr<FormulaNode> FormulaParser::fail(const FormulaToken &at, const QString &message)
{
    if (!m_error.isError()) {
        const bool tooDeep = message.contains(QLatin1String("nested too deeply"));
        m_error = FormulaError{tooDeep ? FormulaTooComplex : FormulaSyntaxError, at.position, at.length, message, {}};
    }
    return nullptr;
}

std::unique_ptr<FormulaNode> FormulaParser::expected(const QString &message)
{
    return fail(peek(), message);
}

// Each caller builds a Leave right after a successful enter, so the count drops again however the
// caller returns.
bool FormulaParser::enter()
{
    if (++m_nesting > maxNesting) {
        fail(peek(), QStringLiteral("The formula is nested too deeply."));
        return false;
    }
    return true;
}

namespace {
struct Leave
{
    int &n;
    ~Leave() { --n; }
};
//! Keeps the position of an open ( or [ while its contents are parsed.
struct Opened
{
    std::vector<int> &open;
    // Pushes on construction and pops at scope end, so m_open holds exactly the brackets still
    // open along the current recursion path.
    Opened(std::vector<int> &o, int position) : open(o) { open.push_back(position); }
    ~Opened() { open.pop_back(); }
};
} // namespace

// Searches innermost first for an opener of the matching kind; positions are 0-based and shown
// 1-based, so "(1+2" with its ( at 0 gives "The ) closing the ( at character 1 is missing.". With
// no such opener only the short message is given.
QString FormulaParser::missingClose(QChar close) const
{
    const QChar open = close == QLatin1Char(')') ? QLatin1Char('(') : QLatin1Char('[');
    for (auto it = m_open.rbegin(); it != m_open.rend(); ++it)
        if (m_source.at(*it) == open)
            return QStringLiteral("The %1 closing the %2 at character %3 is missing.").arg(close).arg(open).arg(*it + 1);
    return QStringLiteral("The %1 is missing.").arg(close);
}

// The node spans from the left operand's start to the right operand's end, and its depth is the
// taller child plus one, so two leaves give depth 2. The height check comes after building, so a
// too-tall node is discarded and the error points at the next token.
std::unique_ptr<FormulaNode> FormulaParser::binary(NodeKind kind, Op op, NodePtr left, NodePtr right)
{
    auto n = std::make_unique<FormulaNode>();
    n->kind = kind;
    n->op = op;
    n->position = left->position;
    n->length = right->position + right->length - left->position;
    n->depth = std::max(left->depth, right->depth) + 1;
    n->kids.push_back(std::move(left));
    n->kids.push_back(std::move(right));
    if (n->depth > maxDepth)
        return fail(peek(), QStringLiteral("The formula is nested too deeply."));
    return n;
}

// Reads statements up to terminator: End at top level, RParen inside parentheses. Extra semicolons
// are skipped, so ";;1;" holds one statement, and the depth grows to one more than the tallest
// statement.
std::unique_ptr<FormulaNode> FormulaParser::sequence(TokenType terminator)
{
    NodePtr seq = make(NodeKind::Sequence, peek());
    while (true) {
        if (peek().type == terminator)
            break;
        // Reaching End here can only happen inside parentheses, because at top level End is the
        // terminator and the loop has already stopped.
        if (peek().type == TokenType::End)
            return expected(missingClose(QLatin1Char(')')));
        if (peek().type == TokenType::Semicolon) {
            advance();
            continue;
        }
        NodePtr s = statement();
        QV_TRY(s)
        seq->depth = std::max(seq->depth, s->depth + 1);
        seq->kids.push_back(std::move(s));
        if (peek().type == TokenType::Semicolon) {
            advance();
            continue;
        }
        if (peek().type == terminator)
            break;
        // A statement followed by neither ; nor the terminator: inside parentheses the ) is
        // reported missing, at top level a stray ) gets its own message, and anything else means
        // two values stand side by side, as in "1 2".
        if (terminator == TokenType::RParen)
            return expected(missingClose(QLatin1Char(')')));
        if (peek().type == TokenType::RParen)
            return expected(QStringLiteral("This ) has no matching (."));
        return expected(QStringLiteral("An operator or a ; is missing before this text."));
    }
    return seq;
}

// A statement is an evaluation-time keyword, a declaration, or an expression that may be followed
// by := and a value.
std::unique_ptr<FormulaNode> FormulaParser::statement()
{
    const FormulaToken &t = peek();
    if (t.type == TokenType::Identifier) {
        if (isEvaluationTime(t.text)) {
            NodePtr n = make(NodeKind::EvaluationTime, t);
            n->name = t.text;
            advance();
            return n;
        }
        if (typeKeyword(t.text).kind != ValueKind::None || t.text == QLatin1String("global")
            || t.text == QLatin1String("shared") || t.text == QLatin1String("local"))
            return declaration();
    }
    NodePtr target = expression();
    QV_TRY(target)
    if (peek().type != TokenType::Assign)
        return target;
    const FormulaToken &assign = advance();
    // Only the parsed shape is checked here: a bare Name or a Name with one subscript. Whether
    // that name is a variable is left to the checker, and a double subscript such as a[1][2] is
    // refused because its first kid is itself an Index.
    const bool assignable = target->kind == NodeKind::Name
        || (target->kind == NodeKind::Index && target->kid(0)->kind == NodeKind::Name);
    if (!assignable)
        return fail(assign, QStringLiteral("Only a variable or an element of an array variable can be given a value with :=."));
    NodePtr value = expression();
    QV_TRY(value)
    NodePtr n = make(NodeKind::Assign, assign);
    n->position = target->position;
    n->length = value->position + value->length - target->position;
    n->depth = std::max(target->depth, value->depth) + 1;
    n->kids.push_back(std::move(target));
    n->kids.push_back(std::move(value));
    return n;
}

// Grammar: an optional scope word, a type keyword, an optional "array", a name that is not
// reserved, then optionally := and an initial value. Without a scope word the scope stays the
// default Global.
std::unique_ptr<FormulaNode> FormulaParser::declaration()
{
    NodePtr n = make(NodeKind::Declare, peek());
    if (isWord("global") || isWord("shared") || isWord("local")) {
        n->scope = isWord("local") ? VariableScope::Local : isWord("shared") ? VariableScope::Shared : VariableScope::Global;
        advance();
        if (peek().type != TokenType::Identifier || typeKeyword(peek().text).kind == ValueKind::None)
            return expected(QStringLiteral("A variable type such as NumberVar or StringVar is expected after the scope."));
    }
    // Without a scope word statement has already checked that this token is a type keyword; with
    // one, the check just above did.
    const FormulaToken &typeWord = advance();
    n->declared = typeKeyword(typeWord.text);
    if (isWord("array")) {
        advance();
        n->declared.array = true;
    }
    const FormulaToken &name = peek();
    if (name.type != TokenType::Identifier || isReserved(name.text))
        return expected(QStringLiteral("A variable name is expected here."));
    advance();
    n->name = name.text;
    n->length = name.position + name.length - n->position;
    if (peek().type == TokenType::Assign) {
        advance();
        NodePtr value = expression();
        QV_TRY(value)
        n->depth = value->depth + 1;
        n->length = value->position + value->length - n->position;
        n->kids.push_back(std::move(value));
    }
    return n;
}

// "if" is taken before the operator chain, so it may stand wherever an expression may; primary
// catches an if that appears as an operand.
std::unique_ptr<FormulaNode> FormulaParser::expression()
{
    if (isWord("if"))
        return ifExpression();
    return orExpr();
}

// The then and else parts are statements, so an else part reaches as far as a statement does, and
// an inner if takes the nearest else because its own check for else runs first. The node's length
// ends at its last kid.
std::unique_ptr<FormulaNode> FormulaParser::ifExpression()
{
    if (!enter())
        return nullptr;
    Leave leave{m_nesting};
    NodePtr n = make(NodeKind::If, advance());
    NodePtr cond = expression();
    QV_TRY(cond)
    if (!isWord("then"))
        return expected(QStringLiteral("The word then is missing."));
    advance();
    NodePtr thenPart = statement();
    QV_TRY(thenPart)
    n->depth = std::max(cond->depth, thenPart->depth) + 1;
    n->kids.push_back(std::move(cond));
    n->kids.push_back(std::move(thenPart));
    if (isWord("else")) {
        advance();
        NodePtr elsePart = statement();
        QV_TRY(elsePart)
        n->depth = std::max(n->depth, elsePart->depth + 1);
        n->kids.push_back(std::move(elsePart));
    }
    const FormulaNode *last = n->kids.back().get();
    n->length = last->position + last->length - n->position;
    return n;
}

// Left-associative and looser than and: "a or b and c" gives Or(a, And(b, c)) and "a or b or c"
// gives Or(Or(a, b), c).
std::unique_ptr<FormulaNode> FormulaParser::orExpr()
{
    NodePtr left = andExpr();
    QV_TRY(left)
    while (isWord("or")) {
        advance();
        NodePtr right = andExpr();
        QV_TRY(right)
        left = binary(NodeKind::Or, Op::None, std::move(left), std::move(right));
        QV_TRY(left)
    }
    return left;
}

// Left-associative over not-expressions, the same way orExpr is over and-expressions.
std::unique_ptr<FormulaNode> FormulaParser::andExpr()
{
    NodePtr left = notExpr();
    QV_TRY(left)
    while (isWord("and")) {
        advance();
        NodePtr right = notExpr();
        QV_TRY(right)
        left = binary(NodeKind::And, Op::None, std::move(left), std::move(right));
        QV_TRY(left)
    }
    return left;
}

// not is right-recursive, so "not not x" nests two Unary nodes, and it binds looser than
// comparisons: "not a = b" is Not(a = b).
std::unique_ptr<FormulaNode> FormulaParser::notExpr()
{
    if (!isWord("not"))
        return comparison();
    if (!enter())
        return nullptr;
    Leave leave{m_nesting};
    NodePtr n = make(NodeKind::Unary, advance());
    n->op = Op::Not;
    NodePtr operand = notExpr();
    QV_TRY(operand)
    n->depth = operand->depth + 1;
    n->length = operand->position + operand->length - n->position;
    n->kids.push_back(std::move(operand));
    return n;
}

// Comparisons chain left to right, so "a = b = c" becomes (a = b) = c. in builds an In node with
// no operator; any other identifier ends the comparison and is left for the caller.
std::unique_ptr<FormulaNode> FormulaParser::comparison()
{
    NodePtr left = rangeExpr();
    QV_TRY(left)
    while (true) {
        const FormulaToken &t = peek();
        Op op = Op::None;
        NodeKind kind = NodeKind::Binary;
        switch (t.type) {
        case TokenType::Eq: op = Op::Eq; break;
        case TokenType::Ne: op = Op::Ne; break;
        case TokenType::Lt: op = Op::Lt; break;
        case TokenType::Gt: op = Op::Gt; break;
        case TokenType::Le: op = Op::Le; break;
        case TokenType::Ge: op = Op::Ge; break;
        // Word operators arrive as identifiers; an operand such as "x in 1 to 5" gives In(x,
        // Range(1, 5)).
        case TokenType::Identifier:
            if (t.text == QLatin1String("in"))
                kind = NodeKind::In;
            else if (t.text == QLatin1String("startswith"))
                op = Op::StartsWith;
            else if (t.text == QLatin1String("like"))
                op = Op::Like;
            else
                return left;
            break;
        default: return left;
        }
        advance();
        NodePtr right = rangeExpr();
        QV_TRY(right)
        left = binary(kind, op, std::move(left), std::move(right));
        QV_TRY(left)
    }
}

// At most one "to" is taken; a second "to" is left unread here, and sequence then reports the
// missing operator.
std::unique_ptr<FormulaNode> FormulaParser::rangeExpr()
{
    NodePtr low = additive();
    QV_TRY(low)
    if (!isWord("to"))
        return low;
    advance();
    NodePtr high = additive();
    QV_TRY(high)
    return binary(NodeKind::Range, Op::None, std::move(low), std::move(high));
}

// +, - and & share one level and associate left: "a - b + c" is (a - b) + c.
std::unique_ptr<FormulaNode> FormulaParser::additive()
{
    NodePtr left = multiplicative();
    QV_TRY(left)
    while (true) {
        const TokenType t = peek().type;
        const Op op = t == TokenType::Plus ? Op::Add : t == TokenType::Minus ? Op::Sub : t == TokenType::Amp ? Op::Concat : Op::None;
        if (op == Op::None)
            return left;
        advance();
        NodePtr right = multiplicative();
        QV_TRY(right)
        left = binary(NodeKind::Binary, op, std::move(left), std::move(right));
        QV_TRY(left)
    }
}

std::unique_ptr<FormulaNode> FormulaParser::multiplicative()
{
    NodePtr left = unary();
    QV_TRY(left)
    while (true) {
        const TokenType t = peek().type;
        // mod is a word, not a symbol, so it is matched through isWord.
        const Op op = t == TokenType::Star ? Op::Mul : t == TokenType::Slash ? Op::Div : isWord("mod") ? Op::Mod : Op::None;
        if (op == Op::None)
            return left;
        advance();
        NodePtr right = unary();
        QV_TRY(right)
        left = binary(NodeKind::Binary, op, std::move(left), std::move(right));
        QV_TRY(left)
    }
}

// Signs nest through recursion; a unary plus builds no node and returns the operand, whose span
// then excludes the +. The operand comes through power, so "-2^2" is Neg(2^2).
std::unique_ptr<FormulaNode> FormulaParser::unary()
{
    const TokenType t = peek().type;
    if (t != TokenType::Minus && t != TokenType::Plus)
        return power();
    if (!enter())
        return nullptr;
    Leave leave{m_nesting};
    const FormulaToken &sign = advance();
    NodePtr operand = unary();
    QV_TRY(operand)
    if (t == TokenType::Plus)
        return operand;
    NodePtr n = make(NodeKind::Unary, sign);
    n->op = Op::Neg;
    n->depth = operand->depth + 1;
    n->length = operand->position + operand->length - n->position;
    n->kids.push_back(std::move(operand));
    return n;
}

// The exponent is parsed by unary, which reaches power again, so "2^3^2" is 2^(3^2) and "2^-1" is
// allowed.
std::unique_ptr<FormulaNode> FormulaParser::power()
{
    NodePtr base = postfix();
    QV_TRY(base)
    if (peek().type != TokenType::Caret)
        return base;
    if (!enter())
        return nullptr;
    Leave leave{m_nesting};
    advance();
    NodePtr exponent = unary();
    QV_TRY(exponent)
    return binary(NodeKind::Binary, Op::Pow, std::move(base), std::move(exponent));
}

// Each [ ] adds an Index on top of the previous result, so a[1][2] is Index(Index(a, 1), 2).
std::unique_ptr<FormulaNode> FormulaParser::postfix()
{
    NodePtr n = primary();
    QV_TRY(n)
    while (peek().type == TokenType::LBracket) {
        if (!enter())
            return nullptr;
        Leave leave{m_nesting};
        Opened opened{m_open, advance().position};
        NodePtr subscript = expression();
        QV_TRY(subscript)
        if (peek().type != TokenType::RBracket)
            return expected(missingClose(QLatin1Char(']')));
        const FormulaToken &close = advance();
        NodePtr right = std::move(subscript);
        const int start = n->position;
        n = binary(NodeKind::Index, Op::None, std::move(n), std::move(right));
        QV_TRY(n)
        n->length = close.position + 1 - start;
    }
    return n;
}

// "[]" gives an empty array; elements are separated by commas, and a comma just before ] fails
// when the next element is parsed.
std::unique_ptr<FormulaNode> FormulaParser::arrayLiteral()
{
    NodePtr n = make(NodeKind::ArrayLiteral, advance());
    Opened opened{m_open, n->position};
    if (peek().type != TokenType::RBracket) {
        while (true) {
            NodePtr item = expression();
            QV_TRY(item)
            n->depth = std::max(n->depth, item->depth + 1);
            n->kids.push_back(std::move(item));
            if (peek().type == TokenType::Comma) {
                advance();
                continue;
            }
            if (peek().type != TokenType::RBracket)
                return expected(missingClose(QLatin1Char(']')));
            break;
        }
    }
    // Consumes the ] that ended the loop and stretches the node to cover it.
    n->length = advance().position + 1 - n->position;
    return n;
}

std::unique_ptr<FormulaNode> FormulaParser::primary()
{
    const FormulaToken &t = peek();
    switch (t.type) {
    case TokenType::Number:
    case TokenType::Currency: {
        NodePtr n = make(NodeKind::Constant, advance());
        n->value = t.type == TokenType::Number ? FormulaValue::number(t.number) : FormulaValue::currency(t.number);
        return n;
    }
    case TokenType::String: {
        NodePtr n = make(NodeKind::Constant, advance());
        n->value = FormulaValue::string(t.text);
        return n;
    }
    case TokenType::DateTimeLiteral: {
        NodePtr n = make(NodeKind::Constant, advance());
        // literalKind 1 builds a date from a day count, 2 a time from seconds, any other value a
        // date-time from seconds.
        n->value = t.literalKind == 1   ? FormulaValue::dateFromDay(qint64(t.number))
                 : t.literalKind == 2 ? FormulaValue::timeFromSeconds(t.number)
                                      : FormulaValue::dateTimeFromSeconds(t.number);
        return n;
    }
    case TokenType::FieldRef:
    case TokenType::FormulaRef:
    case TokenType::ParameterRef: {
        NodePtr n = make(t.type == TokenType::FieldRef     ? NodeKind::Field
                         : t.type == TokenType::FormulaRef ? NodeKind::FormulaRef
                                                           : NodeKind::Parameter,
                         advance());
        n->name = t.text;
        return n;
    }
    // Parentheses hold a whole sequence, so "(x := 1; x + 1)" yields a Sequence value; a single
    // statement is unwrapped.
    case TokenType::LParen: {
        if (!enter())
            return nullptr;
        Leave leave{m_nesting};
        Opened opened{m_open, advance().position};
        NodePtr seq = sequence(TokenType::RParen);
        QV_TRY(seq)
        const FormulaToken &close = advance();
        // "()" is refused, with the error placed at the opening (.
        if (seq->kids.empty())
            return fail(t, QStringLiteral("The parentheses hold nothing."));
        if (seq->kids.size() != 1)
            return seq;
        // An operand in parentheses is quoted with them ("(1+2)" in (1+2)/0);
        // names and calls keep their own text, which the checker reads back.
        NodePtr inner = std::move(seq->kids.front());
        if (inner->kind != NodeKind::Name && inner->kind != NodeKind::Call) {
            inner->position = t.position;
            inner->length = close.position + close.length - t.position;
        }
        return inner;
    }
    case TokenType::LBracket: {
        if (!enter())
            return nullptr;
        Leave leave{m_nesting};
        return arrayLiteral();
    }
    case TokenType::Identifier: {
        if (t.text == QLatin1String("if"))
            return ifExpression();
        if (t.text == QLatin1String("true") || t.text == QLatin1String("false")) {
            NodePtr n = make(NodeKind::Constant, advance());
            n->value = FormulaValue::boolean(t.text == QLatin1String("true"));
            return n;
        }
        if (isReserved(t.text))
            return fail(t, QStringLiteral("A value is expected here, not the word %1.")
                               .arg(m_source.mid(t.position, t.length)));
        // An identifier not followed by ( is a bare Name; the checker decides whether it is a
        // variable or a function called without arguments.
        if (peek(1).type != TokenType::LParen) {
            NodePtr n = make(NodeKind::Name, advance());
            n->name = t.text;
            return n;
        }
        if (!enter())
            return nullptr;
        Leave leave{m_nesting};
        // The Call node starts at the name, and its text is kept as the scanner gave it.
        NodePtr call = make(NodeKind::Call, advance());
        call->name = t.text;
        Opened opened{m_open, advance().position}; // (
        if (peek().type != TokenType::RParen) {
            while (true) {
                NodePtr arg = expression();
                QV_TRY(arg)
                call->depth = std::max(call->depth, arg->depth + 1);
                call->kids.push_back(std::move(arg));
                if (peek().type == TokenType::Comma) {
                    advance();
                    continue;
                }
                if (peek().type != TokenType::RParen)
                    return expected(missingClose(QLatin1Char(')')));
                break;
            }
        }
        // Consumes the ) and stretches the call to cover it, so "f()" spans three characters and
        // has no kids.
        call->length = advance().position + 1 - call->position;
        return call;
    }
    case TokenType::End:
        return fail(t, QStringLiteral("The formula ends where a value is expected."));
    case TokenType::RParen:
        return fail(t, QStringLiteral("A value is expected before this )."));
    default:
        return fail(t, QStringLiteral("A number, currency amount, boolean, date, time, date-time or string is expected here."));
    }
}

} // namespace qv::pe

/*
 * Evaluates checked formula trees. run() and runTest() pick a compiled formula of the
 * FormulaProgram, point m_locals at its local variables and walk its tree with eval() or, for
 * conditions, with test(). ref() lends operands by reference where it can. Fields, the clock, page
 * numbers and summaries come from the EvaluationContext; globals and parameters come from the
 * program; pure built-in functions go to FormulaFunctions::call. fail() keeps only the first
 * failure in m_error, and later nodes still return typed nulls so the walk can unwind.
 */
#include "printengine/formula/formulaevaluator.h"

#include <QRegularExpression>

#include <cmath>

namespace qv::pe {

namespace {

// Dates are counted in days and date-times in seconds (see converted() and seconds()); this is the
// factor between the two.
constexpr double secondsPerDay = 86400.0;

//! \a v as a value of \a kind: numbers take the variable's kind, a date
//! becomes a date-time at midnight.
FormulaValue converted(const FormulaValue &v, ValueKind kind)
{
    // Arrays and ranges pass through untouched, and a null becomes the null of \a kind. For
    // example, the number 3 wanted as Currency becomes currency 3, and the date at day 2 wanted as
    // DateTime becomes 172800 seconds; pairings not listed are returned unchanged.
    if (v.kind() == kind || v.isArray() || v.isRange())
        return v;
    if (v.isNull())
        return FormulaValue::null(kind);
    if (kind == ValueKind::Currency)
        return FormulaValue::currency(v.toNumber());
    if (kind == ValueKind::Number)
        return FormulaValue::number(v.toNumber());
    if (kind == ValueKind::DateTime && v.kind() == ValueKind::Date)
        return FormulaValue::dateTimeFromSeconds(v.toNumber() * secondsPerDay);
    return v;
}

// Arithmetic on a Currency node keeps currency; any other kind gets a plain number.
FormulaValue numberOf(ValueKind kind, double x)
{
    return kind == ValueKind::Currency ? FormulaValue::currency(x) : FormulaValue::number(x);
}

// A date's day count scaled to seconds, so it can be subtracted from a date-time; other values are
// taken as already in seconds.
double seconds(const FormulaValue &v)
{
    return v.kind() == ValueKind::Date ? v.toNumber() * secondsPerDay : v.toNumber();
}

} // namespace

// Only the first failure is recorded, so the reported error is the one nearest the cause. Each
// call still returns a null of the node's own kind, so the parent sees the type it expects.
FormulaValue FormulaEvaluator::fail(const FormulaNode *n, const QString &message)
{
    if (!m_failed) {
        m_failed = true;
        m_error = FormulaError{FormulaRuntimeError, n->position, n->length, message, {}};
    }
    return FormulaValue::null(n->type.kind);
}

// Locals live in the compiled formula and are reset to their initial values on every run. m_locals
// is saved and restored around the walk, so a formula reached through a FormulaRef node works on
// its own locals and then hands the caller's back.
FormulaValue FormulaEvaluator::run(int index)
{
    FormulaProgram::Compiled &c = m_program.m_formulas[size_t(index)];
    std::vector<FormulaValue> *saved = m_locals;
    m_locals = &c.locals;
    for (size_t i = 0; i < c.locals.size(); ++i)
        c.locals[i] = FormulaValue::initial(c.localTypes[i]);
    FormulaValue v = eval(c.tree.get());
    m_locals = saved;
    return v;
}

FormulaValue &FormulaEvaluator::variable(const FormulaNode *n)
{
    // Local nodes index the locals of the formula now running, so m_locals must have been set by
    // run() or runTest(); other variables are the program's globals.
    return n->local ? (*m_locals)[size_t(n->slot)] : m_program.m_globals[size_t(n->slot)];
}

const FormulaValue &FormulaEvaluator::ref(const FormulaNode *n, FormulaValue &scratch)
{
    // Constants, fields and variables are lent without a copy; every other node is evaluated into
    // \a scratch, which must outlive the caller's use of the result.
    switch (n->kind) {
    case NodeKind::Constant: return n->value;
    case NodeKind::Field:
        // Without a record the field falls through to eval(), which reports the failure.
        if (m_context)
            return m_context->field(n->slot);
        break;
    case NodeKind::Variable: return variable(n);
    default: break;
    }
    scratch = eval(n);
    return scratch;
}

bool FormulaEvaluator::runTest(int index)
{
    FormulaProgram::Compiled &c = m_program.m_formulas[size_t(index)];
    // test() does not reset locals, so a formula that has any goes through run() to get fresh
    // ones.
    if (!c.locals.empty())
        return run(index).toBool();
    std::vector<FormulaValue> *saved = m_locals;
    m_locals = &c.locals;
    const bool result = test(c.tree.get());
    m_locals = saved;
    return result;
}

bool FormulaEvaluator::compare(Op op, const FormulaValue &a, const FormulaValue &b) const
{
    // A null on either side makes every comparison false, <> included: null <> 5 is false.
    if (a.isNull() || b.isNull())
        return false;
    switch (op) {
    case Op::Eq: return compareValues(a, b) == 0;
    case Op::Ne: return compareValues(a, b) != 0;
    case Op::Lt: return compareValues(a, b) < 0;
    case Op::Gt: return compareValues(a, b) > 0;
    case Op::Le: return compareValues(a, b) <= 0;
    case Op::Ge: return compareValues(a, b) >= 0;
    default: return false;
    }
}

bool FormulaEvaluator::member(const FormulaNode *n)
{
    FormulaValue s1, s2;
    const FormulaValue &x = ref(n->kid(0), s1);
    if (x.isNull())
        return false;
    const FormulaValue &set = ref(n->kid(1), s2);
    const QList<FormulaValue> &items = set.items();
    // A range holds its two bounds, both included: 5 in 1 to 5 is true. A range with a null bound
    // contains nothing, and null list elements never match.
    if (set.isRange()) {
        if (items.size() != 2 || items[0].isNull() || items[1].isNull())
            return false;
        return compareValues(x, items[0]) >= 0 && compareValues(x, items[1]) <= 0;
    }
    for (const FormulaValue &item : items)
        if (!item.isNull() && compareValues(x, item) == 0)
            return true;
    return false;
}

bool FormulaEvaluator::test(const FormulaNode *n)
{
    // AND and OR short-circuit, so the right side is not evaluated when the left already decides;
    // IN and comparisons build no boolean value.
    switch (n->kind) {
    case NodeKind::Constant: return n->value.toBool();
    case NodeKind::And: return test(n->kid(0)) && test(n->kid(1));
    case NodeKind::Or: return test(n->kid(0)) || test(n->kid(1));
    case NodeKind::Unary:
        if (n->op == Op::Not)
            return !test(n->kid(0));
        break;
    case NodeKind::In: return member(n);
    case NodeKind::Binary:
        if (n->op >= Op::Eq && n->op <= Op::Ge) {
            FormulaValue s1, s2;
            const FormulaValue &a = ref(n->kid(0), s1);
            const FormulaValue &b = ref(n->kid(1), s2);
            return compare(n->op, a, b);
        }
        break;
    case NodeKind::Sequence:
        if (n->kids.size() == 1)
            return test(n->kid(0));
        break;
    default: break;
    }
    // Any other node is evaluated and its value taken as a condition.
    FormulaValue scratch;
    return ref(n, scratch).toBool();
}

FormulaValue FormulaEvaluator::eval(const FormulaNode *n)
{
    switch (n->kind) {
    case NodeKind::Constant: return n->value;
    case NodeKind::Variable: return variable(n);
    case NodeKind::Field:
        if (!m_context)
            return fail(n, QStringLiteral("No record is at hand."));
        return m_context->field(n->slot);
    case NodeKind::Parameter: return m_program.m_parameters[size_t(n->slot)];
    case NodeKind::FormulaRef: return run(n->slot);
    // Only the check resolves a bare Name, so meeting one means the tree was not checked.
    case NodeKind::Name: return fail(n, QStringLiteral("The formula is not checked."));
    case NodeKind::Index: {
        FormulaValue s1, s2;
        const FormulaValue &array = ref(n->kid(0), s1);
        const FormulaValue &subscript = ref(n->kid(1), s2);
        // A null subscript gives a null element rather than an error.
        if (subscript.isNull())
            return FormulaValue::null(n->type.kind);
        // The subscript is truncated and 1-based: 2.7 picks the second element. With three
        // elements, 0 and 4 fail, and so does NaN, because both comparisons are false for it.
        const double i = std::trunc(subscript.toNumber());
        const qsizetype size = array.items().size();
        if (!(i >= 1 && i <= double(size)))
            return fail(n->kid(1), QStringLiteral("The subscript %1 is outside the array, which has %2 element%3.")
                                       .arg(i).arg(size).arg(size == 1 ? QString() : QStringLiteral("s")));
        return array.items()[qsizetype(i) - 1];
    }
    case NodeKind::ArrayLiteral: {
        QList<FormulaValue> items;
        items.reserve(qsizetype(n->kids.size()));
        // Each element is converted to the array's kind, so a number among currency elements
        // becomes currency.
        for (const auto &k : n->kids)
            items.append(converted(eval(k.get()), n->type.kind));
        return FormulaValue::array(n->type.kind, std::move(items));
    }
    case NodeKind::Unary: {
        // NOT goes through test(), where null counts as false, so NOT null is true.
        if (n->op == Op::Not)
            return FormulaValue::boolean(!condition(n->kid(0)));
        FormulaValue s;
        const FormulaValue &v = ref(n->kid(0), s);
        if (v.isNull())
            return FormulaValue::null(n->type.kind);
        return numberOf(n->type.kind, -v.toNumber());
    }
    case NodeKind::Binary: return binary(n);
    case NodeKind::And: return FormulaValue::boolean(condition(n->kid(0)) && condition(n->kid(1)));
    case NodeKind::Or: return FormulaValue::boolean(condition(n->kid(0)) || condition(n->kid(1)));
    case NodeKind::In: return FormulaValue::boolean(member(n));
    case NodeKind::Range: return FormulaValue::range(eval(n->kid(0)), eval(n->kid(1)));
    case NodeKind::If:
        // The chosen branch is converted to the If's kind. Without an else, a false condition
        // gives the empty value for an untyped If, and otherwise the initial value of its type.
        if (condition(n->kid(0)))
            return converted(eval(n->kid(1)), n->type.kind);
        if (n->kids.size() > 2)
            return converted(eval(n->kid(2)), n->type.kind);
        return n->type.kind == ValueKind::None ? FormulaValue() : FormulaValue::initial(n->type);
    case NodeKind::Sequence: {
        FormulaValue last;
        // The walk stops at the first failure; an empty sequence gives the empty value.
        for (const auto &k : n->kids) {
            last = eval(k.get());
            if (m_failed)
                break;
        }
        return last;
    }
    case NodeKind::Declare: {
        // Without an initializer the variable keeps the initial value that run() gave it.
        if (n->kids.empty())
            return FormulaValue();
        FormulaValue v = converted(eval(n->kid(0)), n->declared.kind);
        variable(n) = v;
        return v;
    }
    case NodeKind::Assign: return assign(n);
    case NodeKind::Call: return call(n);
    case NodeKind::EvaluationTime: return FormulaValue();
    }
    return FormulaValue();
}

FormulaValue FormulaEvaluator::assign(const FormulaNode *n)
{
    // The value is converted to the target's kind; after a failure nothing is stored.
    const FormulaNode *target = n->kid(0);
    FormulaValue v = converted(eval(n->kid(1)), target->type.kind);
    if (m_failed)
        return v;
    if (target->kind == NodeKind::Variable) {
        variable(target) = v;
        return v;
    }
    // An element of an array variable: the array is copied when shared.
    FormulaValue &array = variable(target->kid(0));
    // A null subscript counts as 0 and so fails as outside the array.
    FormulaValue s;
    const FormulaValue &subscript = ref(target->kid(1), s);
    const double i = subscript.isNull() ? 0 : std::trunc(subscript.toNumber());
    const qsizetype size = array.items().size();
    if (!(i >= 1 && i <= double(size)))
        return fail(target->kid(1), QStringLiteral("The subscript %1 is outside the array, which has %2 element%3.")
                                        .arg(i).arg(size).arg(size == 1 ? QString() : QStringLiteral("s")));
    // The element is replaced in a copy of the list and the whole array value is reassigned with
    // its kind kept; subscripts are 1-based as in eval().
    QList<FormulaValue> items = array.items();
    items[qsizetype(i) - 1] = v;
    array = FormulaValue::array(array.kind(), std::move(items));
    return v;
}

FormulaValue FormulaEvaluator::binary(const FormulaNode *n)
{
    FormulaValue s1, s2;
    const FormulaValue &a = ref(n->kid(0), s1);
    const FormulaValue &b = ref(n->kid(1), s2);
    const ValueKind kind = n->type.kind;
    switch (n->op) {
    case Op::Eq:
    case Op::Ne:
    case Op::Lt:
    case Op::Gt:
    case Op::Le:
    case Op::Ge: return FormulaValue::boolean(compare(n->op, a, b));
    case Op::StartsWith: return FormulaValue::boolean(!a.isNull() && !b.isNull() && a.text().startsWith(b.text()));
    case Op::Like: {
        if (a.isNull() || b.isNull())
            return FormulaValue::boolean(false);
        // The wildcard text becomes an unanchored pattern that anchoredPattern() ties to both
        // ends, so the whole text must match: "A*" matches "Abc" but not "xAbc".
        const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(
            b.text(), QRegularExpression::UnanchoredWildcardConversion));
        return FormulaValue::boolean(QRegularExpression(QRegularExpression::anchoredPattern(re.pattern())).match(a.text()).hasMatch());
    }
    default: break;
    }
    // From here any null operand gives a null of the result kind: 1 + null is null.
    if (a.isNull() || b.isNull())
        return FormulaValue::null(kind);
    // Results stay finite and texts bounded: an overflow is an error, not a
    // value that later parts of the formula would misuse.
    const auto number = [&](double r) {
        return std::isfinite(r) ? numberOf(kind, r) : fail(n, QStringLiteral("The number is too large."));
    };
    const auto text = [&](const QString &x, const QString &y) {
        return x.size() + y.size() > FormulaFunctions::maxTextLength
                   ? fail(n, QStringLiteral("The text would be longer than %1 characters.").arg(FormulaFunctions::maxTextLength))
                   : FormulaValue::string(x + y);
    };
    switch (n->op) {
    case Op::Concat:
        // Both sides go through defaultText(), so 1234.5 & "x" gives "1,234.50x".
        return text(FormulaFunctions::defaultText(a), FormulaFunctions::defaultText(b));
    case Op::Add:
        if (kind == ValueKind::String)
            return text(a.text(), b.text());
        if (kind == ValueKind::Date) {
            // The date's day count plus the other operand truncated to whole days, in either
            // order: a date plus 1.9 moves one day.
            const double days = a.kind() == ValueKind::Date ? a.toNumber() + std::trunc(b.toNumber()) : b.toNumber() + std::trunc(a.toNumber());
            if (!FormulaValue::inCalendar(days))
                return fail(n, QStringLiteral("The date lies outside the calendar."));
            return FormulaValue::dateFromDay(qint64(days));
        }
        if (kind == ValueKind::DateTime) {
            const bool left = a.kind() == ValueKind::DateTime;
            // The date-time's seconds plus the other operand taken as days: adding 0.5 moves 43200
            // seconds.
            const double s = (left ? a : b).toNumber() + (left ? b : a).toNumber() * secondsPerDay;
            if (!FormulaValue::inCalendar(s / secondsPerDay))
                return fail(n, QStringLiteral("The date lies outside the calendar."));
            return FormulaValue::dateTimeFromSeconds(s);
        }
        if (kind == ValueKind::Time) {
            if (!std::isfinite(a.toNumber() + b.toNumber()))
                return fail(n, QStringLiteral("The number is too large."));
            // The sum is wrapped into [0, 86400) by two fmod calls, the second undoing a negative
            // first result: 82800 + 7200 = 90000 gives 3600.
            return FormulaValue::timeFromSeconds(std::fmod(std::fmod(a.toNumber() + b.toNumber(), secondsPerDay) + secondsPerDay, secondsPerDay));
        }
        return number(a.toNumber() + b.toNumber());
    case Op::Sub:
        if (kind == ValueKind::Date || kind == ValueKind::DateTime) {
            // A number subtracted from a date is truncated to days; subtracted from a date-time,
            // it is taken as days and scaled to seconds.
            const double r = kind == ValueKind::Date ? a.toNumber() - std::trunc(b.toNumber()) : a.toNumber() - b.toNumber() * secondsPerDay;
            if (!FormulaValue::inCalendar(kind == ValueKind::Date ? r : r / secondsPerDay))
                return fail(n, QStringLiteral("The date lies outside the calendar."));
            return kind == ValueKind::Date ? FormulaValue::dateFromDay(qint64(r)) : FormulaValue::dateTimeFromSeconds(r);
        }
        if (kind == ValueKind::Time) {
            if (!std::isfinite(a.toNumber() - b.toNumber()))
                return fail(n, QStringLiteral("The number is too large."));
            // Wrapped as in Add: 3600 - 7200 = -3600 becomes 82800.
            return FormulaValue::timeFromSeconds(std::fmod(std::fmod(a.toNumber() - b.toNumber(), secondsPerDay) + secondsPerDay, secondsPerDay));
        }
        // Two dates give the days between them. A date or date-time minus a non-number gives days
        // through seconds(): a date-time 36 hours after a date gives 1.5.
        if (a.kind() == ValueKind::Date && b.kind() == ValueKind::Date)
            return FormulaValue::number(a.toNumber() - b.toNumber());
        if ((a.kind() == ValueKind::Date || a.kind() == ValueKind::DateTime) && b.kind() != ValueKind::Number && b.kind() != ValueKind::Currency)
            return number((seconds(a) - seconds(b)) / secondsPerDay);
        return number(a.toNumber() - b.toNumber());
    case Op::Mul: return number(a.toNumber() * b.toNumber());
    case Op::Div:
        if (b.toNumber() == 0)
            return fail(n, QStringLiteral("Division by zero."));
        return number(a.toNumber() / b.toNumber());
    case Op::Mod:
        if (b.toNumber() == 0)
            return fail(n, QStringLiteral("Division by zero."));
        // fmod keeps the dividend's sign: -7 Mod 3 is -1.
        return number(std::fmod(a.toNumber(), b.toNumber()));
    case Op::Pow: {
        // 0 ^ -1 and (-8) ^ 0.5 have no finite value and fail here.
        const double r = std::pow(a.toNumber(), b.toNumber());
        if (!std::isfinite(r))
            return fail(n, QStringLiteral("The power has no finite value."));
        return numberOf(kind, r);
    }
    default: break;
    }
    return fail(n, QStringLiteral("The operator cannot be computed."));
}

FormulaValue FormulaEvaluator::call(const FormulaNode *n)
{
    const FunctionId id = n->form->id;
    if (FormulaFunctions::isSummary(id) || !FormulaFunctions::isPure(id)) {
        // These need a running report, so they fail while constants are folded without a context.
        if (!m_context)
            return fail(n, QStringLiteral("%1 needs a running report.").arg(n->name));
        switch (id) {
        case FunctionId::CurrentDate: return FormulaValue::date(m_context->currentDateTime().date());
        case FunctionId::CurrentDateTime: return FormulaValue::dateTime(m_context->currentDateTime());
        case FunctionId::CurrentTime: return FormulaValue::time(m_context->currentDateTime().time());
        case FunctionId::PageNumber: return FormulaValue::number(m_context->pageNumber());
        case FunctionId::TotalPageCount: return FormulaValue::number(m_context->totalPageCount());
        case FunctionId::RecordNumber: return FormulaValue::number(m_context->recordNumber());
        // Summaries take the value that the context holds for n->summary, converted to the node's
        // kind.
        default: return converted(m_context->summary(n->summary), n->type.kind);
        }
    }
    // Six slots, the length of the longest argument list in the function table.
    FormulaValue args[6];
    const int count = int(n->kids.size());
    // Arguments are evaluated left to right and a failure stops at once. A null argument makes the
    // whole call null, except for IsNull.
    for (int i = 0; i < count; ++i) {
        args[i] = eval(n->kid(size_t(i)));
        if (m_failed)
            return FormulaValue::null(n->type.kind);
        if (args[i].isNull() && id != FunctionId::IsNull)
            return FormulaValue::null(n->type.kind);
    }
    FormulaValue result;
    QString error;
    if (!FormulaFunctions::call(*n->form, args, count, result, error))
        return fail(n, error);
    return result;
}

} // namespace qv::pe

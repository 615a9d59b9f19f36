/*
 * Type-checks parsed formula trees for a FormulaProgram and rewrites them in place, so the
 * evaluator can run them. check() walks a tree depth-first and checks the children before their
 * parent. On the way it turns names, fields, formula references and parameters into slots, indexes
 * or constants, and gives each node a FormulaType. It then folds constant subtrees and records
 * summary uses. checkCall() and checkBinary() hold the typing rules for calls and operators. Every
 * refusal goes through typeError(), which stores the error in the program and returns false, so
 * callers only pass false upward. Depth counters shared across nested checkFormula() calls bound
 * recursion through formulas that refer to each other.
 */
#include "printengine/formula/formulachecker.h"

#include "printengine/formula/formulaevaluator.h"
#include "printengine/formula/formulaparser.h"
#include "printengine/formula/formulaprogram.h"

#include <algorithm>
#include <utility>

namespace qv::pe {

// String and Memo fields both read as strings; a kind not listed in the switch also falls through
// to String.
ValueKind valueKindOf(FieldType t)
{
    switch (t) {
    case FieldType::Number: return ValueKind::Number;
    case FieldType::Currency: return ValueKind::Currency;
    case FieldType::Boolean: return ValueKind::Boolean;
    case FieldType::Date: return ValueKind::Date;
    case FieldType::Time: return ValueKind::Time;
    case FieldType::DateTime: return ValueKind::DateTime;
    case FieldType::String:
    case FieldType::Memo: break;
    }
    return ValueKind::String;
}

// Same mapping as for fields, for report parameters; String, and any unlisted type, yields a
// String value.
ValueKind valueKindOf(ReportParameter::ValueType t)
{
    using T = ReportParameter::ValueType;
    switch (t) {
    case T::Number: return ValueKind::Number;
    case T::Currency: return ValueKind::Currency;
    case T::Boolean: return ValueKind::Boolean;
    case T::Date: return ValueKind::Date;
    case T::DateTime: return ValueKind::DateTime;
    case T::Time: return ValueKind::Time;
    case T::String: break;
    }
    return ValueKind::String;
}

namespace {

// Currency counts as numeric, so the two kinds mix freely in arithmetic and comparisons.
bool isNumeric(ValueKind k) { return k == ValueKind::Number || k == ValueKind::Currency; }
bool isDateLike(ValueKind k) { return k == ValueKind::Date || k == ValueKind::DateTime; }

//! Whether two single values of these kinds can be compared.
bool comparable(ValueKind a, ValueKind b)
{
    // Time compares only with Time, and String only with String; Date and DateTime compare with
    // each other, as do Number and Currency.
    return a == b || (isNumeric(a) && isNumeric(b)) || (isDateLike(a) && isDateLike(b));
}

// An array only takes an array and a scalar only a scalar, and neither side may be a range. Number
// and Currency take each other. A Date may go into a DateTime, but a DateTime never goes into a
// Date.
bool assignable(FormulaType to, FormulaType from)
{
    if (to.array != from.array || from.range || to.range)
        return false;
    return to.kind == from.kind || (isNumeric(to.kind) && isNumeric(from.kind))
        || (to.kind == ValueKind::DateTime && from.kind == ValueKind::Date);
}

// Picks "an" only for type names starting with a lowercase 'a' or 'e'; every other name gets "a",
// as in "a number".
QString article(const FormulaType &t)
{
    const QString n = t.name();
    return (n.startsWith(QLatin1Char('a')) || n.startsWith(QLatin1Char('e')) ? QStringLiteral("an ") : QStringLiteral("a ")) + n;
}

// Turns an argument letter of a function form into the noun used in error messages; any letter not
// listed reads as "A single value".
QString argumentName(char letter)
{
    switch (letter) {
    case 'n': return QStringLiteral("A number or currency amount");
    case 's': return QStringLiteral("A string");
    case 'b': return QStringLiteral("A boolean");
    case 'd': return QStringLiteral("A date");
    case 't': return QStringLiteral("A time");
    case 'm': return QStringLiteral("A date-time");
    case 'e': return QStringLiteral("A date or date-time");
    case 'r': return QStringLiteral("A field or formula reference");
    case 'c': return QStringLiteral("A group condition name such as \"Monthly\"");
    default: return QStringLiteral("A single value");
    }
}

// Decides whether an already-checked argument node fits a form letter. 'n' accepts Number or
// Currency, and 'e' accepts Date or DateTime. 'r' also needs the node to be a field or formula
// reference. 'c' needs a constant string, because the group condition must be known at compile
// time.
bool argumentFits(char letter, const FormulaNode *arg)
{
    const FormulaType t = arg->type;
    switch (letter) {
    case 'n': return t.isNumeric();
    case 's': return t == FormulaType::scalar(ValueKind::String);
    case 'b': return t == FormulaType::scalar(ValueKind::Boolean);
    case 'd': return t == FormulaType::scalar(ValueKind::Date);
    case 't': return t == FormulaType::scalar(ValueKind::Time);
    case 'm': return t == FormulaType::scalar(ValueKind::DateTime);
    case 'e': return t.isScalar() && isDateLike(t.kind);
    case 'r': return (arg->kind == NodeKind::Field || arg->kind == NodeKind::FormulaRef) && t.isScalar();
    case 'c': return arg->kind == NodeKind::Constant && t == FormulaType::scalar(ValueKind::String);
    default: return t.isScalar();
    }
}

// Rebuilds the reference as it is written in a formula, {@name} or {table.field}; summaries are
// matched and stored by this text.
QString referenceText(const FormulaNode *n)
{
    return n->kind == NodeKind::FormulaRef ? QStringLiteral("{@%1}").arg(n->name) : QStringLiteral("{%1}").arg(n->name);
}

} // namespace

//! The compile-time state of one formula: its number and the variables it has declared so far.
struct FormulaChecker::Scope
{
    // Index into the program's formulas; it stays -1 only until checkFormula() sets it.
    int formula = -1;
    // Variables by name as declared so far in this formula. Globals also enter here only after a
    // Declare in this formula, so a global declared elsewhere stays invisible until it is
    // redeclared.
    QHash<QString, FormulaProgram::Variable> visible;
};

// Keeps a reference to the program, which must outlive the checker; all results and errors are
// written into it.
FormulaChecker::FormulaChecker(FormulaProgram &program) : m_program(program) {}

// Checks one formula's tree. It may be re-entered through FormulaRef nodes, which compile the
// referenced formula first.
bool FormulaChecker::checkFormula(int formula, FormulaNode *tree, int *depth)
{
    // Saves the formula being checked and restores it at the end, so errors raised after a nested
    // check still name the outer formula's text.
    const int previous = std::exchange(m_current, formula);
    struct Nested
    {
        int &count;
        explicit Nested(int &c) : count(++c) {}
        ~Nested() { --count; }
    } nested(m_formulaDepth);
    // Restarts the peak at the current depth, so this formula's depth is measured from where it
    // begins. For example, if the outer check is at depth 3 and this tree reaches 7, *depth gets
    // 4.
    const int outerPeak = std::exchange(m_peakDepth, m_checkDepth);
    Scope scope;
    scope.formula = formula;
    const bool ok = check(tree, scope);
    *depth = m_peakDepth - m_checkDepth;
    // The outer formula's peak must still cover the nested one, so the larger of the two peaks is
    // kept.
    m_peakDepth = std::max(outerPeak, m_peakDepth);
    m_current = previous;
    return ok;
}

// Called after the formula is compiled, since it reads the stored result type c.type.
bool FormulaChecker::requireBoolean(int formula)
{
    FormulaProgram::Compiled &c = m_program.m_formulas[formula];
    if (c.type == FormulaType::scalar(ValueKind::Boolean))
        return true;
    // The error points at the last statement of a Sequence root, the one that gives the value; a
    // root with no kids is pointed at itself.
    const FormulaNode *last = c.tree->kids.empty() ? c.tree.get() : c.tree->kids.back().get();
    m_program.m_error = FormulaError{FormulaTypeError, last->position, last->length,
                                     QStringLiteral("The formula must give a boolean (TRUE or FALSE), not %1.").arg(article(c.type)),
                                     {}};
    m_program.m_errorSource = c.text;
    return false;
}

// Always returns false, so callers can write return typeError(...). The error's source text is
// that of the formula being checked, or empty outside checkFormula().
bool FormulaChecker::typeError(const FormulaNode *n, const QString &message, int code)
{
    m_program.m_error = FormulaError{code, n->position, n->length, message, {}};
    m_program.m_errorSource = m_current >= 0 ? m_program.m_formulas[m_current].text : QString();
    return false;
}

// Returns a slot in the program's field list, adding the field on first use. It returns -1 for an
// unknown table and -2 for an unknown field.
int FormulaChecker::fieldSlot(const FormulaNode *n)
{
    // The cache key is lowercased, so {Orders.Amount} and {orders.amount} share one slot.
    const QString key = n->name.toLower();
    if (auto it = m_program.m_fieldSlots.constFind(key); it != m_program.m_fieldSlots.cend())
        return it.value();
    // Splits at the first dot and trims both parts. For example, "Orders . Amount" gives the table
    // "Orders" and the field "Amount", each looked up by the program.
    const qsizetype dot = n->name.indexOf(QLatin1Char('.'));
    const QString table = n->name.left(dot).trimmed();
    const QString field = n->name.mid(dot + 1).trimmed();
    const int t = m_program.tableIndex(table);
    if (t < 0)
        return -1;
    const ReportTable &rt = m_program.m_report.tables[t];
    const int f = m_program.fieldIndex(t, field);
    if (f < 0)
        return -2;
    // The slot's kind comes from the report's field type, and the stored names are the report's
    // own spelling, not the text as written.
    m_program.m_fields.push_back(FieldUse{rt.name, rt.fields[f].name, valueKindOf(rt.fields[f].type)});
    const int slot = int(m_program.m_fields.size()) - 1;
    m_program.m_fieldSlots.insert(key, slot);
    return slot;
}

// Checks node n and its subtree, typing each node and resolving or folding it in place.
bool FormulaChecker::check(FormulaNode *n, Scope &scope)
{
    // Trees are bounded one by one; formulas that refer to each other add up,
    // and checking and evaluating recurse through all of them.
    struct Depth
    {
        int &depth;
        explicit Depth(int &d) : depth(++d) {}
        ~Depth() { --depth; }
    } depth(m_checkDepth);
    // Records the deepest point reached, which checkFormula() reports as the formula's depth.
    m_peakDepth = std::max(m_peakDepth, m_checkDepth);
    // A tree the parser took is at most maxDepth high below its Sequence root.
    if (m_checkDepth > FormulaParser::maxDepth + 1)
        return typeError(n, m_formulaDepth > 1 ? QStringLiteral("Formulas referring to each other are nested too deeply.")
                                               : QStringLiteral("The formula is nested too deeply."),
                         FormulaTooComplex);
    // Stops at the first child that fails, so only the first error is reported.
    const auto checkKids = [&]() {
        for (auto &k : n->kids)
            if (!check(k.get(), scope))
                return false;
        return true;
    };
    switch (n->kind) {
    case NodeKind::Constant:
        // A constant's type is the type of its value.
        n->type = n->value.type();
        return true;
    // A bare name resolves, in order, to a variable visible in this scope, then to an error if it
    // names a global not declared here, then to a zero-argument function.
    case NodeKind::Name: {
        if (auto it = scope.visible.constFind(n->name); it != scope.visible.cend()) {
            n->kind = NodeKind::Variable;
            n->slot = it->slot;
            n->local = it->local;
            n->type = it->type;
            return true;
        }
        // Quotes the name as the user wrote it, cut from the formula text by the node's position
        // and length.
        const QString written = m_program.m_formulas[scope.formula].text.mid(n->position, n->length);
        if (m_program.m_globalNames.contains(n->name))
            return typeError(n, QStringLiteral("The variable %1 must be declared in this formula (for example NumberVar %1;) before it is used.")
                                    .arg(shownName(written)),
                             FormulaUnknownName);
        for (const FunctionForm *f : FormulaFunctions::forms(n->name)) {
            // Only a form with an empty argument list makes a bare name a call, so a function that
            // needs arguments is reported as an unknown name.
            if (*f->args == 0) {
                n->kind = NodeKind::Call;
                return checkCall(n, scope);
            }
        }
        return typeError(n, QStringLiteral("The name %1 is neither a declared variable nor a function.").arg(shownName(written)),
                         FormulaUnknownName);
    }
    case NodeKind::Variable: return true;
    case NodeKind::Field: {
        const int slot = fieldSlot(n);
        if (slot == -1)
            return typeError(n, QStringLiteral("The table %1 is not in the report.")
                                    .arg(shownName(n->name.left(n->name.indexOf(QLatin1Char('.'))).trimmed())),
                             FormulaUnknownName);
        if (slot == -2)
            return typeError(n, QStringLiteral("The field {%1} is not in the report.").arg(shownName(n->name)), FormulaUnknownName);
        n->slot = slot;
        n->type = FormulaType::scalar(m_program.m_fields[slot].kind);
        return true;
    }
    case NodeKind::FormulaRef: {
        // Compiles the referenced formula before it is used, so its result type and depth are
        // known here.
        const int index = m_program.formulaIndex(n->name);
        if (index < 0)
            return typeError(n, QStringLiteral("The formula @%1 does not exist.").arg(shownName(n->name)), FormulaUnknownName);
        // A formula still marked Compiling is further up the current chain of references, so
        // reaching it again is a cycle.
        if (m_program.m_formulas[index].state == FormulaProgram::Compiled::State::Compiling)
            return typeError(n, QStringLiteral("The formula @%1 refers to itself, directly or through other formulas.")
                                    .arg(m_program.m_formulas[index].name),
                             FormulaRecursion);
        if (!m_program.compile(index)) {
            // Names only the innermost formula that failed; outer references keep the name already
            // set.
            if (m_program.m_error.formulaName.isEmpty())
                m_program.m_error.formulaName = m_program.m_formulas[index].name;
            return false;
        }
        // The referenced formula's depth adds to the current depth, because evaluating it recurses
        // from this point.
        m_peakDepth = std::max(m_peakDepth, m_checkDepth + m_program.m_formulas[index].depth);
        if (m_checkDepth + m_program.m_formulas[index].depth > FormulaParser::maxDepth + 1)
            return typeError(n, QStringLiteral("Formulas referring to each other are nested too deeply."), FormulaTooComplex);
        n->slot = index;
        n->type = m_program.m_formulas[index].type;
        // A referenced formula must give a value; for example, one ending in an if whose branches
        // have different types gives none.
        if (n->type.kind == ValueKind::None)
            return typeError(n, QStringLiteral("The formula @%1 gives no value.").arg(m_program.m_formulas[index].name));
        return true;
    }
    case NodeKind::Parameter: {
        const int index = m_program.m_parameterIndex.value(n->name.toCaseFolded(), -1);
        if (index < 0)
            return typeError(n, QStringLiteral("The parameter ?%1 does not exist.").arg(shownName(n->name)), FormulaUnknownName);
        // A job's parameter values are fixed when its formulas are compiled,
        // so a parameter is a constant: selections on it reach the database.
        n->kind = NodeKind::Constant;
        // Copies the current parameter value into the node, which then folds like any other
        // constant.
        n->value = m_program.m_parameters[size_t(index)];
        // A range parameter with a current range is a range, several current
        // values of a parameter that allows them an array.
        n->type = FormulaType{valueKindOf(m_program.m_report.parameters[index].type), n->value.isArray(), n->value.isRange()};
        return true;
    }
    case NodeKind::Index: {
        if (!checkKids())
            return false;
        // Both children are checked first; the result is one element of the array's kind.
        if (!n->kid(0)->type.array)
            return typeError(n->kid(0), QStringLiteral("Only an array can take a subscript [ ]."));
        if (!n->kid(1)->type.isNumeric())
            return typeError(n->kid(1), QStringLiteral("The subscript must be a number."));
        n->type = FormulaType::scalar(n->kid(0)->type.kind);
        return true;
    }
    case NodeKind::ArrayLiteral: {
        if (!checkKids())
            return false;
        // An empty [] has no element to take a kind from, so it is refused.
        if (n->kids.empty())
            return typeError(n, QStringLiteral("An array needs at least one element."));
        // The element kind starts from the first element, and a Currency element promotes a Number
        // array. For example, [1, 2, $3] becomes a Currency array.
        ValueKind kind = n->kid(0)->type.kind;
        for (auto &k : n->kids) {
            if (!k->type.isScalar())
                return typeError(k.get(), QStringLiteral("An array element must be a single value."));
            if (isNumeric(kind) && isNumeric(k->type.kind)) {
                if (k->type.kind == ValueKind::Currency)
                    kind = ValueKind::Currency;
            } else if (k->type.kind != kind) {
                return typeError(k.get(), QStringLiteral("All elements of an array must have one type; this is %1, the first is %2.")
                                              .arg(article(k->type), article(n->kid(0)->type)));
            }
        }
        n->type = FormulaType{kind, true, false};
        return fold(n);
    }
    case NodeKind::Unary: {
        if (!checkKids())
            return false;
        const FormulaType t = n->kid(0)->type;
        // NOT keeps its Boolean type; unary minus keeps Number or Currency. Both fold when their
        // operand is constant.
        if (n->op == Op::Not) {
            if (t != FormulaType::scalar(ValueKind::Boolean))
                return typeError(n->kid(0), QStringLiteral("NOT needs a boolean, not %1.").arg(article(t)));
            n->type = t;
        } else {
            if (!t.isNumeric())
                return typeError(n->kid(0), QStringLiteral("A minus sign needs a number, not %1.").arg(article(t)));
            n->type = t;
        }
        return fold(n);
    }
    case NodeKind::Binary:
        if (!checkKids())
            return false;
        // Typing must succeed before folding, since fold() evaluates the node as typed.
        return checkBinary(n) && fold(n);
    case NodeKind::And:
    case NodeKind::Or:
        if (!checkKids())
            return false;
        // AND and OR take only single booleans; an array or range of booleans is refused.
        for (auto &k : n->kids)
            if (k->type != FormulaType::scalar(ValueKind::Boolean))
                return typeError(k.get(), QStringLiteral("%1 needs booleans on both sides; this is %2.")
                                              .arg(n->kind == NodeKind::And ? QStringLiteral("AND") : QStringLiteral("OR"),
                                                   article(k->type)));
        n->type = FormulaType::scalar(ValueKind::Boolean);
        return fold(n);
    case NodeKind::In: {
        if (!checkKids())
            return false;
        // The left side is one value and the right side a range or array, with comparable kinds.
        // For example, 5 in [1, $2] is allowed.
        const FormulaType l = n->kid(0)->type, r = n->kid(1)->type;
        if (!l.isScalar())
            return typeError(n->kid(0), QStringLiteral("The value before in must be a single value, not %1.").arg(article(l)));
        if (!r.array && !r.range)
            return typeError(n->kid(1), QStringLiteral("in needs a range (a to b) or an array [ ... ] after it, not %1.").arg(article(r)));
        if (!comparable(l.kind, r.kind))
            return typeError(n, QStringLiteral("%1 cannot be compared with the elements of %2.").arg(article(l), article(r)));
        n->type = FormulaType::scalar(ValueKind::Boolean);
        return fold(n);
    }
    case NodeKind::Range: {
        if (!checkKids())
            return false;
        // The range takes the low end's kind unless the high end is Currency or DateTime. For
        // example, 1 to $5 is a Currency range, and a Date to a DateTime is a DateTime range.
        const FormulaType l = n->kid(0)->type, h = n->kid(1)->type;
        if (!l.isScalar() || !h.isScalar() || !comparable(l.kind, h.kind))
            return typeError(n, QStringLiteral("A range needs two values of one type; here %1 to %2.").arg(article(l), article(h)));
        ValueKind k = l.kind;
        if (h.kind == ValueKind::Currency || h.kind == ValueKind::DateTime)
            k = h.kind;
        n->type = FormulaType{k, false, true};
        return fold(n);
    }
    case NodeKind::If: {
        if (!checkKids())
            return false;
        if (n->kid(0)->type != FormulaType::scalar(ValueKind::Boolean))
            return typeError(n->kid(0), QStringLiteral("The condition after if must be a boolean, not %1.").arg(article(n->kid(0)->type)));
        const FormulaType t = n->kid(1)->type;
        // Without an else the if has the then branch's type. With an else, equal types carry
        // through, a mix of Number and Currency becomes Currency, and a mix of Date and DateTime
        // becomes DateTime. An if is never folded.
        if (n->kids.size() == 2) {
            n->type = t;
        } else {
            const FormulaType e = n->kid(2)->type;
            if (t == e)
                n->type = t;
            else if (t.isNumeric() && e.isNumeric())
                n->type = FormulaType::scalar(ValueKind::Currency);
            else if (t.isScalar() && e.isScalar() && isDateLike(t.kind) && isDateLike(e.kind))
                n->type = FormulaType::scalar(ValueKind::DateTime);
            else
                n->type = FormulaType{}; // no value: the branches differ, so only their effects count
        }
        return true;
    }
    case NodeKind::Sequence:
        if (!checkKids())
            return false;
        // A sequence gives the type of its last statement; an empty one gives no value.
        n->type = n->kids.empty() ? FormulaType{} : n->kids.back()->type;
        return true;
    case NodeKind::Declare: {
        if (!checkKids())
            return false;
        // The initializer is checked against the declared type. For example, NumberVar x := $5 is
        // allowed, but DateVar d := a DateTime is refused.
        if (!n->kids.empty() && !assignable(n->declared, n->kid(0)->type))
            return typeError(n->kid(0), QStringLiteral("The variable %1 is %2 and cannot take %3.")
                                            .arg(n->name, article(n->declared), article(n->kid(0)->type)));
        // Redeclaring a name with the same type is allowed and reuses the variable; a different
        // type is an error.
        if (auto it = scope.visible.constFind(n->name); it != scope.visible.cend() && it->type != n->declared)
            return typeError(n, QStringLiteral("The variable %1 is already declared as %2.").arg(n->name, article(it->type)));
        FormulaProgram::Variable v;
        v.type = n->declared;
        if (n->scope == VariableScope::Local) {
            FormulaProgram::Compiled &c = m_program.m_formulas[scope.formula];
            // A local declared again in this formula keeps its slot; otherwise a new slot is added
            // to the formula's local types.
            if (auto it = scope.visible.constFind(n->name); it != scope.visible.cend() && it->local) {
                v.slot = it->slot;
            } else {
                c.localTypes.push_back(n->declared);
                v.slot = int(c.localTypes.size()) - 1;
            }
            v.local = true;
        } else if (auto it = m_program.m_globalNames.constFind(n->name); it != m_program.m_globalNames.cend()) {
            // A global is shared by every formula that declares it, so every declaration must
            // agree on its type.
            if (it->type != n->declared) {
                // Report formulas by name, other texts (selections, sort fields) by their label.
                const auto where = [&](int formula) {
                    const QString &name = m_program.m_formulas[formula].name;
                    // Formulas below the report's formula count are report formulas and are shown
                    // as @name. Later entries are other texts and are shown by their name as a
                    // label.
                    return formula < int(m_program.m_report.formulas.size()) ? QStringLiteral("@") + name
                                                                             : QStringLiteral("the %1").arg(name);
                };
                return typeError(n, QStringLiteral("The variable %1 is declared as %2 in %3 and as %4 in %5.")
                                        .arg(n->name, article(it->type), where(it->formula), article(n->declared),
                                             where(scope.formula)));
            }
            v = it.value();
        } else {
            // The first declaration anywhere creates the global's storage, fills it with the
            // type's initial value and records which formula declared it.
            m_program.m_globals.push_back(FormulaValue::initial(n->declared));
            m_program.m_globalTypes.push_back(n->declared);
            v.slot = int(m_program.m_globals.size()) - 1;
            v.formula = scope.formula;
            m_program.m_globalNames.insert(n->name, v);
        }
        scope.visible.insert(n->name, v);
        n->slot = v.slot;
        n->local = v.local;
        // A declaration with an initializer gives the declared type as its value; a bare
        // declaration gives no value.
        n->type = n->kids.empty() ? FormulaType{} : n->declared;
        return true;
    }
    case NodeKind::Assign: {
        FormulaNode *target = n->kid(0);
        // For x[i] := v the variable is the array x; the Index node itself is typed as one
        // element.
        FormulaNode *var = target->kind == NodeKind::Index ? target->kid(0) : target;
        // Checked before the children, so an undeclared target gets this message about assignment
        // rather than the general unknown-name error.
        if (var->kind == NodeKind::Name && !scope.visible.contains(var->name))
            return typeError(var, QStringLiteral("The variable %1 must be declared (for example NumberVar %1) before it is given a value.")
                                      .arg(var->name),
                             FormulaUnknownName);
        if (!checkKids())
            return false;
        // An array element takes one value of the element's kind, because the Index target is
        // typed as a scalar.
        if (!assignable(target->type, n->kid(1)->type))
            return typeError(n->kid(1), QStringLiteral("%1 cannot be given %2.")
                                            .arg(target == var ? QStringLiteral("The variable %1 (%2)").arg(var->name, target->type.name())
                                                               : QStringLiteral("An element of %1 (%2)").arg(var->name, target->type.name()),
                                                 article(n->kid(1)->type)));
        n->type = target->type;
        return true;
    }
    case NodeKind::Call:
        return checkCall(n, scope);
    case NodeKind::EvaluationTime: {
        // Sets the evaluation time of the whole formula, not only of this statement. A name other
        // than the two listed means WhilePrintingRecords.
        FormulaProgram::Compiled &c = m_program.m_formulas[scope.formula];
        c.time = n->name == QLatin1String("beforereadingrecords") ? EvaluationTime::BeforeReadingRecords
               : n->name == QLatin1String("whilereadingrecords")  ? EvaluationTime::WhileReadingRecords
                                                                  : EvaluationTime::WhilePrintingRecords;
        n->type = FormulaType{};
        return true;
    }
    }
    // Reached only for a kind the switch does not handle, which is accepted unchanged.
    return true;
}

// Types a binary operator from its two already-checked operands.
bool FormulaChecker::checkBinary(FormulaNode *n)
{
    const FormulaType l = n->kid(0)->type, r = n->kid(1)->type;
    const auto scalar = [](ValueKind k) { return FormulaType::scalar(k); };
    const auto mismatch = [&](const QString &what) {
        return typeError(n, QStringLiteral("%1 cannot be applied to %2 and %3.").arg(what, article(l), article(r)));
    };
    switch (n->op) {
    case Op::Add:
        // + adds numbers, giving Currency if either side is Currency. It also joins two strings,
        // and shifts a Date, DateTime or Time by a number on either side. For example, a Date + 3
        // gives a Date.
        if (l.isNumeric() && r.isNumeric()) {
            n->type = scalar(l.kind == ValueKind::Currency || r.kind == ValueKind::Currency ? ValueKind::Currency : ValueKind::Number);
        } else if (l == scalar(ValueKind::String) && r == l) {
            n->type = l;
        } else if (l.isScalar() && isDateLike(l.kind) && r.isNumeric()) {
            n->type = l;
        } else if (r.isScalar() && isDateLike(r.kind) && l.isNumeric()) {
            n->type = r;
        } else if (l == scalar(ValueKind::Time) && r.isNumeric()) {
            n->type = l;
        } else {
            return mismatch(QStringLiteral("+"));
        }
        return true;
    case Op::Sub:
        // - subtracts numbers, and shifts a Date, DateTime or Time by a number. The difference of
        // two date-like values, or of two times, is a Number.
        if (l.isNumeric() && r.isNumeric())
            n->type = scalar(l.kind == ValueKind::Currency || r.kind == ValueKind::Currency ? ValueKind::Currency : ValueKind::Number);
        else if (l.isScalar() && (isDateLike(l.kind) || l.kind == ValueKind::Time) && r.isNumeric())
            n->type = l;
        else if (l.isScalar() && r.isScalar() && isDateLike(l.kind) && isDateLike(r.kind))
            n->type = scalar(ValueKind::Number);
        else if (l == scalar(ValueKind::Time) && r == l)
            n->type = scalar(ValueKind::Number);
        else
            return mismatch(QStringLiteral("-"));
        return true;
    case Op::Mul:
    case Op::Div:
    case Op::Pow:
    case Op::Mod:
        if (!l.isNumeric() || !r.isNumeric())
            return mismatch(n->op == Op::Mul ? QStringLiteral("*") : n->op == Op::Div ? QStringLiteral("/")
                                 : n->op == Op::Pow ? QStringLiteral("^") : QStringLiteral("mod"));
        // The result is Currency only when exactly one side is Currency and the operator is not ^.
        // For example, $10 * 2 gives Currency, while $10 / $2 gives a Number.
        n->type = scalar((l.kind == ValueKind::Currency) != (r.kind == ValueKind::Currency) && n->op != Op::Pow
                                 ? ValueKind::Currency
                                 : ValueKind::Number);
        return true;
    case Op::Concat:
        // & joins any two single values and always gives a string.
        if (!l.isScalar() || !r.isScalar())
            return mismatch(QStringLiteral("&"));
        n->type = scalar(ValueKind::String);
        return true;
    case Op::StartsWith:
    case Op::Like:
        if (l != scalar(ValueKind::String) || r != l)
            return mismatch(n->op == Op::Like ? QStringLiteral("like") : QStringLiteral("startswith"));
        n->type = scalar(ValueKind::Boolean);
        return true;
    default: // comparisons
        // Every other operator is a comparison; its sides follow comparable() and it gives a
        // Boolean.
        if (!l.isScalar() || !r.isScalar() || !comparable(l.kind, r.kind))
            return typeError(n, QStringLiteral("%1 cannot be compared with %2.").arg(article(l), article(r)));
        n->type = scalar(ValueKind::Boolean);
        return true;
    }
}

// Resolves a call against the function's forms, types it, records summaries and folds pure calls.
bool FormulaChecker::checkCall(FormulaNode *n, Scope &scope)
{
    const std::vector<const FunctionForm *> forms = FormulaFunctions::forms(n->name);
    // Quotes at least one character of the text as written, even for an empty name.
    const QString written = m_program.m_formulas[scope.formula].text.mid(n->position, qMax(1, int(n->name.size())));
    if (forms.empty())
        return typeError(n, QStringLiteral("The function %1 does not exist.").arg(shownName(written)), FormulaUnknownName);
    // All arguments are checked first, so argumentFits() can read their types and node kinds.
    for (auto &k : n->kids)
        if (!check(k.get(), scope))
            return false;
    const FunctionForm *match = nullptr;
    const FunctionForm *sameCount = nullptr;
    QList<int> counts;
    // Takes the first form, in list order, with the same number of arguments whose letters all
    // fit. The argument counts of all forms are gathered for the error message.
    for (const FunctionForm *f : forms) {
        const int count = int(qstrlen(f->args));
        if (!counts.contains(count))
            counts.append(count);
        if (count != int(n->kids.size()))
            continue;
        if (!sameCount)
            sameCount = f;
        bool fits = true;
        for (int i = 0; i < count && fits; ++i)
            fits = argumentFits(f->args[i], n->kid(i));
        if (fits) {
            match = f;
            break;
        }
    }
    // The name from the function table replaces the spelling used in the formula.
    const QString name = QLatin1String(forms.front()->name);
    if (!sameCount) {
        std::sort(counts.begin(), counts.end());
        QStringList c;
        for (int v : counts)
            c.append(QString::number(v));
        // Lists the allowed counts in ascending order. For example, forms taking 1 and 3 arguments
        // give "1 or 3", and forms taking 1, 2 and 3 give "1, 2 or 3".
        const QString list = c.size() == 1 ? c.first() : c.mid(0, c.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" or ") + c.last();
        return typeError(n, QStringLiteral("%1 takes %2 argument%3, not %4.")
                                .arg(name, list, counts.size() == 1 && counts.first() == 1 ? QString() : QStringLiteral("s"))
                                .arg(n->kids.size()));
    }
    if (!match) {
        // Name the first argument that fits none of the forms of this length.
        for (int i = 0; i < int(n->kids.size()); ++i) {
            bool anyFits = false;
            char wanted = 0;
            // Among the forms of the right length, the expected letter named in the message is
            // that of the first form.
            for (const FunctionForm *f : forms) {
                if (int(qstrlen(f->args)) != int(n->kids.size()))
                    continue;
                if (!wanted)
                    wanted = f->args[i];
                anyFits = anyFits || argumentFits(f->args[i], n->kid(i));
            }
            if (!anyFits)
                return typeError(n->kid(i), QStringLiteral("%1 is expected here as argument %2 of %3, not %4.")
                                                .arg(argumentName(wanted)).arg(i + 1).arg(name, article(n->kid(i)->type)));
        }
        // Each argument fits some form, but no single form takes them all.
        return typeError(n, QStringLiteral("%1 does not take these arguments together.").arg(name));
    }
    n->slot = int(match->id);
    n->name = name;
    // The form's result letter sets the type: a fixed kind, the first argument's type for '1', or
    // otherwise Number, kept as Currency when the first argument is Currency.
    const char r = match->result;
    const auto arg = [&](int i) { return n->kid(i)->type; };
    switch (r) {
    case 'n': n->type = FormulaType::scalar(ValueKind::Number); break;
    case 's': n->type = FormulaType::scalar(ValueKind::String); break;
    case 'b': n->type = FormulaType::scalar(ValueKind::Boolean); break;
    case 'd': n->type = FormulaType::scalar(ValueKind::Date); break;
    case 't': n->type = FormulaType::scalar(ValueKind::Time); break;
    case 'm': n->type = FormulaType::scalar(ValueKind::DateTime); break;
    case '1': n->type = arg(0); break;
    default: n->type = FormulaType::scalar(arg(0).kind == ValueKind::Currency ? ValueKind::Currency : ValueKind::Number); break;
    }
    n->form = match;
    switch (match->id) {
    case FunctionId::Sum:
    case FunctionId::Average:
    case FunctionId::Variance:
    case FunctionId::PopulationVariance:
    case FunctionId::StdDev:
    case FunctionId::PopulationStdDev:
        // Some statistics forms may take any single value, but these functions need a number or
        // currency amount as their first argument.
        if (!arg(0).isNumeric())
            return typeError(n->kid(0), QStringLiteral("%1 is expected here as argument 1 of %2, not %3.")
                                            .arg(argumentName('n'), name, article(arg(0))));
        break;
    default: break;
    }
    if (FormulaFunctions::isSummary(match->id)) {
        SummaryUse use;
        use.function = match->id;
        use.functionName = name;
        // The first argument is the summarized field. Later arguments are either a reference to a
        // group field or a constant group condition name.
        use.field = referenceText(n->kid(0));
        for (size_t i = 1; i < n->kids.size(); ++i) {
            if (match->args[i] == 'r')
                use.groupField = referenceText(n->kid(i));
            else {
                use.condition = n->kid(i)->value.text();
                if (!FormulaFunctions::isConditionName(use.condition))
                    return typeError(n->kid(i), QStringLiteral("\"%1\" is not a group condition name such as \"Monthly\".").arg(use.condition));
            }
        }
        use.type = n->type;
        // Summaries are shared by function, field, group field and condition, compared without
        // case, so two equal uses read one summary.
        for (size_t i = 0; i < m_program.m_summaries.size(); ++i) {
            const SummaryUse &s = m_program.m_summaries[i];
            if (s.function == use.function && s.field.compare(use.field, Qt::CaseInsensitive) == 0
                && s.groupField.compare(use.groupField, Qt::CaseInsensitive) == 0
                && s.condition.compare(use.condition, Qt::CaseInsensitive) == 0)
                n->summary = int(i);
        }
        // When no recorded summary matched, the use is added and the node takes the new index.
        if (n->summary < 0) {
            m_program.m_summaries.push_back(use);
            n->summary = int(m_program.m_summaries.size()) - 1;
        }
        // Summary calls are never folded, because their value comes from the context at run time.
        return true;
    }
    // Only pure functions fold; any other call is left to be evaluated at run time.
    if (FormulaFunctions::isPure(match->id))
        return fold(n);
    return true;
}

// Replaces a node whose kids are all constants with its value; a node with no kids also qualifies.
bool FormulaChecker::fold(FormulaNode *n)
{
    for (auto &k : n->kids)
        if (k->kind != NodeKind::Constant)
            return true;
    // Evaluates with no context, which is possible only because every input is a constant.
    FormulaEvaluator e(m_program, nullptr);
    FormulaValue v = e.eval(n);
    // A failure while evaluating constants becomes a compile error carrying the evaluator's
    // message.
    if (e.failed())
        return typeError(n, e.error().message);
    n->kind = NodeKind::Constant;
    n->value = v;
    // The folded node keeps its checked type and drops its kids, so parents see a constant leaf.
    n->kids.clear();
    return true;
}

} // namespace qv::pe

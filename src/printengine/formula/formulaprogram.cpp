/*
 * Turns a report into a program of formulas that compile on first use and then evaluate many
 * times. The constructor copies the report's tables, formulas and parameters, indexes their names
 * through nameKey hashes, and fixes each parameter's value once. compileFormula, compileText and
 * checkFormulas all reach compileWithReferences, which parses every formula reachable from the
 * start, orders them with Tarjan's algorithm on explicit stacks, fails cycles through failCycle
 * and hands the rest to compile and the shared FormulaChecker. Each Compiled entry's state keeps a
 * formula from being compiled twice, and m_error with m_errorSource carries the last compile or
 * evaluation failure to error() and errorText().
 */
#include "printengine/formula/formulaprogram.h"

#include "printengine/formula/formulachecker.h"
#include "printengine/formula/formulaevaluator.h"
#include "printengine/formula/formulaparser.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

namespace qv::pe {

namespace {

//! What formulas read of a report: its tables, formulas and parameters
//! (not its sections or saved data).
ReportDefinition formulaParts(const ReportDefinition &report)
{
    // Only these three members are copied; every other member of r stays default-constructed.
    ReportDefinition r;
    r.tables = report.tables;
    r.formulas = report.formulas;
    r.parameters = report.parameters;
    return r;
}

} // namespace

FormulaProgram::FormulaProgram(const ReportDefinition &report)
    : m_report(formulaParts(report)), m_checker(std::make_unique<FormulaChecker>(*this))
{
    // Every report formula gets a Compiled entry at the same index it has in m_report.formulas, so
    // index i names the same formula in both; checkFormulas relies on this when it walks
    // m_report.formulas.
    for (const ReportFormula &f : m_report.formulas) {
        // A formula whose name repeats an earlier one still gets an entry, but no name leads to
        // it.
        if (const QString key = nameKey(f.name); !m_formulaIndex.contains(key))
            m_formulaIndex.insert(key, int(m_formulas.size())); // the first of equal names wins
        Compiled c;
        c.name = f.name;
        c.text = f.text;
        m_formulas.push_back(std::move(c));
    }
    // Tables and fields as the report finds them (the first of equal names),
    // through hashes, so a reference costs one lookup however many there are.
    for (int t = 0; t < int(m_report.tables.size()); ++t) {
        const ReportTable &table = m_report.tables[t];
        // A table whose name repeats an earlier one is skipped whole, so none of its fields are
        // indexed either.
        if (m_tableIndex.contains(nameKey(table.name)))
            continue;
        m_tableIndex.insert(nameKey(table.name), t);
        for (int f = 0; f < int(table.fields.size()); ++f) {
            // The key joins the table's position and the field's folded name, e.g. field Amount of
            // table 2 becomes "2:" followed by nameKey("Amount"); fieldIndex builds the same key.
            const QString key = QString::number(t) + QLatin1Char(':') + nameKey(table.fields[f].name);
            if (!m_fieldIndex.contains(key))
                m_fieldIndex.insert(key, f);
        }
    }
    // Every branch below pushes exactly one value, so m_parameters holds one value per report
    // parameter, in report order. Only parameters with an empty reportName are indexed, each by
    // its own position.
    for (const ReportParameter &p : m_report.parameters) {
        if (p.reportName.isEmpty()) // the last of equal names wins
            m_parameterIndex.insert(nameKey(p.name), int(m_parameters.size()));
        const ValueKind kind = valueKindOf(p.type);
        // Only the first current range counts. When an end is open and the kind is neither number
        // nor date, end gives nothing and the parameter falls through to the single-value rules
        // below.
        if (p.kind != ReportParameter::ValueKind::Discrete && !p.currentRanges.isEmpty()) {
            // A range parameter's current range; an open end reaches as far
            // as values of its kind go.
            const ParameterRange &r = p.currentRanges.first();
            const bool dates = kind == ValueKind::Date || kind == ValueKind::DateTime;
            const bool numbers = kind == ValueKind::Number || kind == ValueKind::Currency;
            const auto end = [&](const std::optional<QVariant> &bound, bool low) -> std::optional<FormulaValue> {
                if (bound)
                    return FormulaValue::fromVariant(kind, *bound);
                if (numbers)
                    return FormulaValue::fromVariant(kind, low ? -std::numeric_limits<double>::max() : std::numeric_limits<double>::max());
                if (kind == ValueKind::Date)
                    return FormulaValue::dateFromDay(low ? FormulaValue::firstDay : FormulaValue::lastDay);
                if (dates)
                    return FormulaValue::dateTimeFromSeconds(low ? double(FormulaValue::firstDay) * 86400
                                                                 : double(FormulaValue::lastDay + 1) * 86400 - 1);
                return std::nullopt;
            };
            const auto low = end(r.start, true), high = end(r.end, false);
            if (low && high) {
                m_parameters.push_back(FormulaValue::range(*low, *high));
                continue;
            }
        }
        // A single current value, or multiple values where the parameter doesn't allow them, falls
        // through to the scalar case.
        if (p.allowsMultiple && p.currentValues.size() > 1) {
            QList<FormulaValue> items;
            for (const QVariant &v : p.currentValues)
                items.append(FormulaValue::fromVariant(kind, v));
            m_parameters.push_back(FormulaValue::array(kind, std::move(items)));
            continue;
        }
        // The first current value wins, then the current value, then the default; with none of
        // them, an empty QVariant is converted.
        QVariant v;
        if (!p.currentValues.isEmpty())
            v = p.currentValues.first();
        else if (p.currentValue)
            v = *p.currentValue;
        else if (p.defaultValue)
            v = *p.defaultValue;
        m_parameters.push_back(FormulaValue::fromVariant(kind, v));
    }
}

FormulaProgram::~FormulaProgram() = default;

QString FormulaProgram::errorText() const
{
    // m_errorSource is the text the error's position points into, so the text can quote the right
    // formula.
    return m_error.text(m_errorSource);
}

int FormulaProgram::compileFormula(const QString &name)
{
    const QString n = formulaName(name);
    const int index = formulaIndex(n);
    // m_errorSource is cleared because this error has no position in any text.
    if (index < 0) {
        m_error = FormulaError{FormulaUnknownName, -1, 0, QStringLiteral("The formula @%1 does not exist.").arg(n), {}};
        m_errorSource.clear();
        return -1;
    }
    return compileWithReferences(index) ? index : -1;
}

int FormulaProgram::compileText(const QString &text, const QString &label, bool mustBeBoolean)
{
    Compiled c;
    c.name = label;
    // Only with mustBeBoolean does a blank text become TRUE; otherwise an empty text is parsed as
    // it stands. Each call appends a new entry, which formulaIndex never finds.
    c.text = text.trimmed().isEmpty() && mustBeBoolean ? QStringLiteral("TRUE") : text;
    m_formulas.push_back(std::move(c));
    const int index = int(m_formulas.size()) - 1;
    if (!compileWithReferences(index))
        return -1;
    // The compile has already succeeded here and left the entry Done; it is turned Failed with the
    // checker's error, so later compiles of this index report the same error.
    if (mustBeBoolean && !m_checker->requireBoolean(index)) {
        Compiled &failed = m_formulas[index];
        failed.state = Compiled::State::Failed;
        failed.error = m_error;
        failed.errorSource = m_errorSource;
        return -1;
    }
    return index;
}

int FormulaProgram::tableIndex(const QString &name) const
{
    return m_tableIndex.value(nameKey(name), -1);
}

int FormulaProgram::fieldIndex(int table, const QString &name) const
{
    return m_fieldIndex.value(QString::number(table) + QLatin1Char(':') + nameKey(name), -1);
}

int FormulaProgram::formulaIndex(const QString &name) const
{
    return m_formulaIndex.value(nameKey(name), -1);
}

std::vector<FormulaCheck> FormulaProgram::checkFormulas(const QStringList &names)
{
    std::vector<FormulaCheck> out;
    // A formula already compiled or failed earlier, for example as another one's reference, isn't
    // checked again: compile gives back its stored outcome and error.
    const auto checkOne = [&](int index, const QString &name) {
        FormulaCheck c;
        c.name = name;
        if (index < 0) {
            c.error = FormulaError{FormulaUnknownName, -1, 0, QStringLiteral("The formula @%1 does not exist.").arg(shownName(name)), {}};
            c.text = c.error.text({});
        } else if (!compileWithReferences(index)) {
            c.error = m_error;
            c.text = errorText();
        }
        out.push_back(std::move(c));
    };
    if (names.isEmpty()) {
        // Relies on report formula i having Compiled entry i, set up by the constructor.
        for (int i = 0; i < int(m_report.formulas.size()); ++i)
            checkOne(i, m_report.formulas[i].name);
    } else {
        for (const QString &name : names)
            checkOne(formulaIndex(formulaName(name)), formulaName(name));
    }
    return out;
}

std::unique_ptr<FormulaNode> FormulaProgram::parseText(const QString &text, FormulaError *error)
{
    // A tree takes about a hundred times its text: the texts a program parses
    // are bounded one by one and together, so no report can claim gigabytes.
    if (text.size() > maxFormulaChars) {
        *error = FormulaError{FormulaTooComplex, -1, 0,
                              QStringLiteral("The formula is too long: %1 characters, at most %2.").arg(text.size()).arg(maxFormulaChars), {}};
        return nullptr;
    }
    if (m_parsedChars + text.size() > maxProgramChars) {
        *error = FormulaError{FormulaTooComplex, -1, 0,
                              QStringLiteral("The report's formulas are too long together: more than %1 characters.").arg(maxProgramChars), {}};
        return nullptr;
    }
    m_parsedChars += text.size();
    return FormulaParser::parse(text, error);
}

bool FormulaProgram::parseReferences(int index)
{
    Compiled &c = m_formulas[index];
    // A formula is parsed and scanned at most once; its references were listed at the same time.
    if (c.tree)
        return true;
    FormulaError parseError;
    c.tree = parseText(c.text, &parseError);
    // The formula is marked Failed here; compileWithReferences ignores the return value and relies
    // on this state instead.
    if (!c.tree) {
        c.state = Compiled::State::Failed;
        c.error = parseError;
        c.errorSource = c.text;
        return false;
    }
    // Depth-first scan with an explicit stack; children are pushed in reverse so they pop in
    // source order, leaving references in the order they appear. Names that match no report
    // formula are not recorded.
    std::vector<const FormulaNode *> open{c.tree.get()};
    while (!open.empty()) {
        const FormulaNode *n = open.back();
        open.pop_back();
        if (n->kind == NodeKind::FormulaRef) {
            const int target = formulaIndex(n->name);
            if (target >= 0)
                c.references.emplace_back(target, n);
        }
        for (auto it = n->kids.rbegin(); it != n->kids.rend(); ++it)
            open.push_back(it->get());
    }
    return true;
}

void FormulaProgram::failCycle(std::vector<int> members)
{
    // After sorting, first is the member earliest in the report, and messages name the members in
    // report order.
    std::sort(members.begin(), members.end());
    const int first = members.front();
    const auto refName = [&](int i) { return QStringLiteral("@") + m_formulas[i].name; };
    const std::unordered_map<int, bool> in = [&] {
        std::unordered_map<int, bool> m;
        for (int i : members)
            m.emplace(i, true);
        return m;
    }();
    // Long cycles are named by their first members and a count.
    constexpr int named = 8;
    QStringList list;
    for (size_t i = 0; i < members.size() && i < size_t(named); ++i)
        list.append(refName(members[i]));
    QString who;
    if (members.size() > size_t(named))
        who = list.join(QStringLiteral(", ")) + QStringLiteral(" and %1 more").arg(members.size() - named);
    else
        who = list.mid(0, list.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + list.last();
    for (int m : members) {
        Compiled &c = m_formulas[m];
        const FormulaNode *at = nullptr;
        // The error points at the first reference to another member; if no such node exists, the
        // position is -1.
        for (const auto &[target, node] : c.references)
            if (in.count(target)) {
                at = node;
                break;
            }
        QString message;
        if (members.size() == 1)
            message = QStringLiteral("The formula %1 refers to itself, directly or through other formulas.").arg(refName(m));
        else if (m == first)
            message = QStringLiteral("The formulas %1 refer to each other in a cycle of %2 formulas.").arg(who).arg(members.size());
        else
            message = QStringLiteral("The formula %1 is in the cycle of %2 formulas through %3.")
                          .arg(refName(m)).arg(members.size()).arg(refName(first));
        c.state = Compiled::State::Failed;
        c.error = FormulaError{FormulaRecursion, at ? at->position : -1, at ? at->length : 0, message, {}};
        c.errorSource = c.text;
        // The tree and references are dropped; the Failed state keeps compile from parsing the
        // text again.
        c.tree.reset();
        c.references.clear();
    }
}

bool FormulaProgram::compileWithReferences(int start)
{
    // Tarjan's strongly connected components, kept on explicit stacks. A
    // component is finished after every formula it refers to, so each
    // formula is compiled when its references are compiled already.
    const auto pending = [&](int i) { return m_formulas[i].state == Compiled::State::NotCompiled; };
    if (pending(start)) {
        struct Frame
        {
            int formula;
            size_t next = 0;
        };
        struct Mark
        {
            int order = 0;
            int low = 0;
            bool onStack = false;
        };
        // order is the discovery number; low is the smallest order reachable that is still on the
        // stack.
        std::unordered_map<int, Mark> marks;
        std::vector<Frame> frames;
        std::vector<int> stack;
        int counter = 0;
        // parseReferences can mark the formula Failed, in which case its frame finishes on the
        // next pass without following any references.
        const auto visit = [&](int i) {
            Mark &m = marks[i];
            m.order = m.low = counter++;
            m.onStack = true;
            stack.push_back(i);
            frames.push_back(Frame{i});
            parseReferences(i);
        };
        visit(start);
        while (!frames.empty()) {
            Frame &f = frames.back();
            const int v = f.formula;
            const Compiled &c = m_formulas[v];
            // References are followed only while the formula is still NotCompiled, one per pass,
            // with f.next remembering where to resume.
            if (c.state == Compiled::State::NotCompiled && f.next < c.references.size()) {
                const int w = c.references[f.next++].first;
                if (!pending(w))
                    continue;
                auto found = marks.find(w);
                if (found == marks.end())
                    visit(w);
                else if (found->second.onStack)
                    marks[v].low = std::min(marks[v].low, found->second.order);
                continue;
            }
            frames.pop_back();
            Mark &mv = marks[v];
            if (!frames.empty()) {
                Mark &parent = marks[frames.back().formula];
                // When a child finishes, its low propagates to the formula that referred to it.
                parent.low = std::min(parent.low, mv.low);
            }
            // v is not the root of its component, so it stays on the stack until the root pops it.
            if (mv.low != mv.order)
                continue;
            std::vector<int> component;
            int w;
            do {
                w = stack.back();
                stack.pop_back();
                marks[w].onStack = false;
                component.push_back(w);
            } while (w != v);
            // A lone formula referring to itself directly, e.g. @A inside @A, also counts as a
            // cycle.
            const bool cycle = component.size() > 1
                            || std::any_of(m_formulas[v].references.begin(), m_formulas[v].references.end(),
                                           [&](const auto &r) { return r.first == v; });
            if (cycle)
                failCycle(std::move(component));
            else if (pending(v))
                compile(v);
        }
    }
    // This also covers a start that was not pending: compile returns true for Done, or loads the
    // stored error into m_error for Failed.
    return compile(start);
}

bool FormulaProgram::compile(int index)
{
    Compiled &c = m_formulas[index];
    if (c.state == Compiled::State::Done)
        return true;
    if (c.state == Compiled::State::Failed) {
        m_error = c.error;
        m_errorSource = c.errorSource;
        return false;
    }
    // The Compiling state makes compileWithReferences skip this formula while the checker runs.
    c.state = Compiled::State::Compiling;
    FormulaError parseError;
    // The tree parsed by parseReferences is reused if there is one; otherwise the text is parsed
    // now.
    std::unique_ptr<FormulaNode> tree = c.tree ? std::move(c.tree) : parseText(c.text, &parseError);
    // The references point into the tree and are needed only for ordering before compiling.
    c.references.clear();
    int depth = 0;
    bool ok = tree != nullptr;
    if (!ok) {
        m_error = parseError;
        m_errorSource = c.text;
    } else {
        // Checking may compile referenced formulas, which can grow m_formulas:
        // no reference to c is held across it.
        ok = m_checker->checkFormula(index, tree.get(), &depth);
    }
    // The entry is fetched again because checking may have grown m_formulas.
    Compiled &done = m_formulas[index];
    done.depth = depth;
    if (!ok) {
        done.state = Compiled::State::Failed;
        done.error = m_error;
        done.errorSource = m_errorSource;
        return false;
    }
    done.tree = std::move(tree);
    done.type = done.tree->type;
    // locals gets one slot per entry of localTypes.
    done.locals.resize(done.localTypes.size());
    done.state = Compiled::State::Done;
    return true;
}

FormulaType FormulaProgram::resultType(int formula) const
{
    return formula >= 0 && formula < int(m_formulas.size()) ? m_formulas[formula].type : FormulaType{};
}

EvaluationTime FormulaProgram::evaluationTime(int formula) const
{
    return formula >= 0 && formula < int(m_formulas.size()) ? m_formulas[formula].time : EvaluationTime::Default;
}

const FormulaNode *FormulaProgram::tree(int formula) const
{
    return formula >= 0 && formula < int(m_formulas.size()) ? m_formulas[formula].tree.get() : nullptr;
}

FormulaValue FormulaProgram::evaluate(int formula, const EvaluationContext &context)
{
    if (formula < 0 || formula >= int(m_formulas.size()) || m_formulas[formula].state != Compiled::State::Done) {
        m_error = FormulaError{FormulaRuntimeError, -1, 0, QStringLiteral("The formula is not compiled."), {}};
        return {};
    }
    // Only a runtime error is cleared; a compile error stays in m_error across successful
    // evaluations.
    if (m_error.code == FormulaRuntimeError)
        m_error = FormulaError{}; // the error of an earlier evaluation
    FormulaEvaluator e(*this, &context);
    FormulaValue v = e.run(formula);
    if (e.failed()) {
        m_error = e.error();
        m_errorSource = m_formulas[formula].text;
        // A failure gives a null of the formula's result kind, not a default-constructed value.
        return FormulaValue::null(m_formulas[formula].type.kind);
    }
    return v;
}

bool FormulaProgram::isTrue(int formula, const EvaluationContext &context)
{
    // A formula that isn't compiled, or isn't a boolean scalar, goes through evaluate and toBool;
    // boolean formulas use runTest.
    if (formula < 0 || formula >= int(m_formulas.size()) || m_formulas[formula].state != Compiled::State::Done
        || m_formulas[formula].type != FormulaType::scalar(ValueKind::Boolean))
        return evaluate(formula, context).toBool();
    if (m_error.code == FormulaRuntimeError)
        m_error = FormulaError{};
    FormulaEvaluator e(*this, &context);
    const bool result = e.runTest(formula);
    if (e.failed()) {
        m_error = e.error();
        m_errorSource = m_formulas[formula].text;
        return false;
    }
    return result;
}

std::optional<FormulaValue> FormulaProgram::variable(const QString &name) const
{
    // Unlike the other indexes, global variables are looked up by plain lower-case name, not
    // nameKey.
    auto it = m_globalNames.constFind(name.toLower());
    if (it == m_globalNames.cend())
        return std::nullopt;
    return m_globals[it->slot];
}

void FormulaProgram::resetVariables()
{
    // m_globalTypes runs in step with m_globals, so each slot is reset to the initial value of its
    // own type.
    for (size_t i = 0; i < m_globals.size(); ++i)
        m_globals[i] = FormulaValue::initial(m_globalTypes[i]);
}

} // namespace qv::pe

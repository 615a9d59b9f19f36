#include "printengine/formula/formulaprogram.h"

#include "printengine/formula/formulachecker.h"
#include "printengine/formula/formulaevaluator.h"
#include "printengine/formula/formulaparser.h"

namespace qv::pe {

namespace {

//! What formulas read of a report: its tables, formulas and parameters
//! (not its sections or saved data).
ReportDefinition formulaParts(const ReportDefinition &report)
{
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
    for (const ReportFormula &f : m_report.formulas) {
        Compiled c;
        c.name = f.name;
        c.text = f.text;
        m_formulas.push_back(std::move(c));
    }
    for (const ReportParameter &p : m_report.parameters) {
        QVariant v;
        if (!p.currentValues.isEmpty())
            v = p.currentValues.first();
        else if (p.currentValue)
            v = *p.currentValue;
        else if (p.defaultValue)
            v = *p.defaultValue;
        m_parameters.push_back(FormulaValue::fromVariant(valueKindOf(p.type), v));
    }
}

FormulaProgram::~FormulaProgram() = default;

QString FormulaProgram::errorText() const
{
    return m_error.text(m_errorSource);
}

int FormulaProgram::compileFormula(const QString &name)
{
    const QString n = formulaName(name);
    const int index = m_report.formulaIndex(n);
    if (index < 0) {
        m_error = FormulaError{FormulaUnknownName, -1, 0, QStringLiteral("The formula @%1 does not exist.").arg(n), {}};
        m_errorSource.clear();
        return -1;
    }
    return compile(index) ? index : -1;
}

int FormulaProgram::compileText(const QString &text, const QString &label, bool mustBeBoolean)
{
    Compiled c;
    c.name = label;
    c.text = text.trimmed().isEmpty() && mustBeBoolean ? QStringLiteral("TRUE") : text;
    m_formulas.push_back(std::move(c));
    const int index = int(m_formulas.size()) - 1;
    if (!compile(index))
        return -1;
    if (mustBeBoolean && !m_checker->requireBoolean(index)) {
        Compiled &failed = m_formulas[index];
        failed.state = Compiled::State::Failed;
        failed.error = m_error;
        failed.errorSource = m_errorSource;
        return -1;
    }
    return index;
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
    c.state = Compiled::State::Compiling;
    FormulaError parseError;
    std::unique_ptr<FormulaNode> tree = FormulaParser::parse(c.text, &parseError);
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
    if (m_error.code == FormulaRuntimeError)
        m_error = FormulaError{}; // the error of an earlier evaluation
    FormulaEvaluator e(*this, &context);
    FormulaValue v = e.run(formula);
    if (e.failed()) {
        m_error = e.error();
        m_errorSource = m_formulas[formula].text;
        return FormulaValue::null(m_formulas[formula].type.kind);
    }
    return v;
}

bool FormulaProgram::isTrue(int formula, const EvaluationContext &context)
{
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
    auto it = m_globalNames.constFind(name.toLower());
    if (it == m_globalNames.cend())
        return std::nullopt;
    return m_globals[it->slot];
}

void FormulaProgram::resetVariables()
{
    for (size_t i = 0; i < m_globals.size(); ++i)
        m_globals[i] = FormulaValue::initial(m_globalTypes[i]);
}

} // namespace qv::pe

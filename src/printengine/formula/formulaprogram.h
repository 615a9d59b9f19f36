#pragma once

#include "printengine/formula/evaluationcontext.h"
#include "printengine/formula/formulaerror.h"
#include "printengine/formula/formulafunctions.h"
#include "printengine/formula/formulanode.h"
#include "printengine/model/reportdefinition.h"

#include <QHash>
#include <QStringList>

#include <memory>
#include <vector>

namespace qv::pe {

class FormulaChecker;

//! A database field that formulas of a program read, by slot.
struct FieldUse
{
    QString table;   //!< as the report names it
    QString field;
    ValueKind kind = ValueKind::String;
};

//! A summary or group name that formulas of a program read, by id: the
//! function, what it summarises ("{Orders.Amount}"), the group field
//! ("{@GroupBy1}", or empty for the whole report) and the condition name
//! ("Monthly", or empty).
struct SummaryUse
{
    FunctionId function = FunctionId::Sum;
    QString functionName;
    QString field;
    QString groupField;
    QString condition;
    FormulaType type;
};

//! One formula's outcome in FormulaProgram::checkFormulas().
struct FormulaCheck
{
    QString name;       //!< as the report names it
    FormulaError error; //!< code 0 when the formula is fine
    QString text;       //!< the error's full text (FormulaError::text())
};

//! When a formula asks to be evaluated (its evaluation-time statement).
enum class EvaluationTime { Default, BeforeReadingRecords, WhileReadingRecords, WhilePrintingRecords };

//! A report's formulas compiled for one job: checked, names resolved to
//! slots, ready to evaluate many times.
//!
//! The report's formulas are compiled on first use (compileFormula(), or
//! through a {@Name} reference); other texts such as the record and group
//! selection formulas are added with compileText(). Global and Shared
//! variables live in the program, so every formula of the job sees the
//! values the others wrote; resetVariables() starts them afresh.
//!
//! Parameters ({?Name}) take the value they have when the program is made:
//! a range parameter's first current range (a range value), several current
//! values of a parameter that allows them (an array), else the first current
//! value, else the default, else null.
//!
//! Null rule: a null value (a database null, the null date) in arithmetic,
//! concatenation or a function argument gives null (IsNull excepted); a
//! comparison, in, startswith or like with a null operand is FALSE; AND, OR,
//! NOT and if take a null condition as FALSE.
class FormulaProgram
{
public:
    //! The longest formula text compiled, in characters, and the most text one
    //! program parses in all (a parsed formula takes about a hundred bytes a
    //! character, so these bound a program's trees to a few hundred megabytes).
    static constexpr qsizetype maxFormulaChars = 256 * 1024;
    static constexpr qsizetype maxProgramChars = 2 * 1024 * 1024;

    explicit FormulaProgram(const ReportDefinition &report);
    ~FormulaProgram();
    FormulaProgram(const FormulaProgram &) = delete;
    FormulaProgram &operator=(const FormulaProgram &) = delete;

    //! Compiles the report's formula \a name ("Name", "@Name" or "{@Name}",
    //! any case) and the formulas it refers to: its number, or -1 with error().
    int compileFormula(const QString &name);
    //! Compiles a text that is not one of the report's formulas (a selection
    //! formula, a sort or group expression): its number, or -1 with error().
    //! With \a mustBeBoolean the result must be a boolean; an empty text is
    //! then the condition TRUE.
    int compileText(const QString &text, const QString &label, bool mustBeBoolean = false);
    //! Checks the report's formulas \a names (every formula when empty)
    //! together, as one job holds them, so that a variable declared with two
    //! types in two formulas is refused too. Each formula is parsed once and
    //! the references are resolved once: the work grows linearly with the
    //! formulas. One entry per name, in order.
    std::vector<FormulaCheck> checkFormulas(const QStringList &names = {});

    //! The last compile or evaluation error, and its full text.
    const FormulaError &error() const { return m_error; }
    QString errorText() const;

    FormulaType resultType(int formula) const;
    EvaluationTime evaluationTime(int formula) const;
    const FormulaNode *tree(int formula) const;

    //! Evaluates a compiled formula for the context's current record. An
    //! evaluation error gives a null value with error() set (code FormulaRuntimeError).
    FormulaValue evaluate(int formula, const EvaluationContext &context);
    //! A boolean formula as a condition: null and errors count as false.
    bool isTrue(int formula, const EvaluationContext &context);

    //! The fields and summaries the compiled formulas read, by slot and id.
    const std::vector<FieldUse> &fields() const { return m_fields; }
    const std::vector<SummaryUse> &summaries() const { return m_summaries; }
    //! A Global or Shared variable's current value (for the job runner and tests);
    //! nothing when no compiled formula declares it.
    std::optional<FormulaValue> variable(const QString &name) const;
    void resetVariables();

private:
    struct Variable
    {
        int slot = -1;
        FormulaType type;
        bool local = false;
        int formula = -1; //!< Global and Shared: the formula that declared it first
    };
    struct Compiled
    {
        QString name;
        QString text;
        std::unique_ptr<FormulaNode> tree;
        enum class State { NotCompiled, Compiling, Done, Failed } state = State::NotCompiled;
        FormulaType type;
        EvaluationTime time = EvaluationTime::Default;
        std::vector<FormulaValue> locals;
        std::vector<FormulaType> localTypes;
        FormulaError error;
        QString errorSource; //!< the text the error's position refers to
        int depth = 0;       //!< checking depth of its tree, referenced formulas included
        //! Before compiling: the formulas the parsed tree refers to, with the referring nodes.
        std::vector<std::pair<int, const FormulaNode *>> references;
    };

    //! The report's formula \a name (any case): its number, or -1.
    int formulaIndex(const QString &name) const;
    //! The report's table called \a name (any case), or -1.
    int tableIndex(const QString &name) const;
    //! The field called \a name of the report's table \a table, or -1.
    int fieldIndex(int table, const QString &name) const;
    //! Parses and checks the formula \a index once; false with error() set.
    bool compile(int index);
    //! Compiles the formula \a index after the formulas it refers to, in the
    //! order of their references (found without recursion, so a chain of any
    //! length cannot exhaust the stack); formulas that refer to each other in
    //! a cycle fail with one error naming the cycle's members.
    bool compileWithReferences(int index);
    //! Parses the formula \a index when it is not yet parsed and lists its
    //! references; false with the formula failed on a syntax error.
    bool parseReferences(int index);
    //! Parses \a text unless it is over maxFormulaChars, or would take the
    //! program's parsed text over maxProgramChars.
    std::unique_ptr<FormulaNode> parseText(const QString &text, FormulaError *error);
    //! Marks the members of one cycle failed, in report order.
    void failCycle(std::vector<int> members);

    const ReportDefinition m_report;
    std::vector<Compiled> m_formulas;
    QHash<QString, int> m_formulaIndex; //!< lower-case name -> the report's formula
    std::vector<FieldUse> m_fields;
    QHash<QString, int> m_fieldSlots;
    std::vector<SummaryUse> m_summaries;
    std::vector<FormulaValue> m_parameters;
    qsizetype m_parsedChars = 0; //!< characters of formula text parsed so far
    QHash<QString, int> m_tableIndex;     //!< nameKey(table) -> the report's table
    QHash<QString, int> m_fieldIndex;     //!< "table number:nameKey(field)" -> its field
    QHash<QString, int> m_parameterIndex; //!< case-folded name -> the report's own parameter
    QHash<QString, Variable> m_globalNames;
    std::vector<FormulaValue> m_globals;
    std::vector<FormulaType> m_globalTypes;
    FormulaError m_error;
    QString m_errorSource;  //!< the text m_error's position refers to
    std::unique_ptr<FormulaChecker> m_checker;

    friend class FormulaChecker;
    friend class FormulaEvaluator;
};

} // namespace qv::pe

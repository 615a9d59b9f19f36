#pragma once

#include "printengine/formula/formulaprogram.h"

namespace qv::pe {

//! Walks a checked formula tree. One evaluator serves one evaluation; it
//! holds no state beyond the error of that evaluation, so numbers, dates and
//! booleans are computed without allocating.
class FormulaEvaluator
{
public:
    //! \a context may be null while constants are folded during the check.
    FormulaEvaluator(FormulaProgram &program, const EvaluationContext *context)
        : m_program(program), m_context(context)
    {}

    //! Evaluates the program's formula \a index with fresh Local variables.
    FormulaValue run(int index);
    FormulaValue eval(const FormulaNode *n);
    //! A boolean node's value as a condition (null is false), computed
    //! without building values for AND, OR, NOT, in and comparisons.
    bool test(const FormulaNode *n);
    //! run() for a condition.
    bool runTest(int index);

    bool failed() const { return m_failed; }
    const FormulaError &error() const { return m_error; }

private:
    //! The value of \a n without copying it when it is a constant, a field or a variable.
    const FormulaValue &ref(const FormulaNode *n, FormulaValue &scratch);
    bool condition(const FormulaNode *n) { return test(n); }
    bool compare(Op op, const FormulaValue &a, const FormulaValue &b) const;
    bool member(const FormulaNode *n);
    FormulaValue binary(const FormulaNode *n);
    FormulaValue call(const FormulaNode *n);
    FormulaValue assign(const FormulaNode *n);
    FormulaValue &variable(const FormulaNode *n);
    FormulaValue fail(const FormulaNode *n, const QString &message);

    FormulaProgram &m_program;
    const EvaluationContext *m_context;
    std::vector<FormulaValue> *m_locals = nullptr;
    bool m_failed = false;
    FormulaError m_error;
};

} // namespace qv::pe

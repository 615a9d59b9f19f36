#pragma once

#include "printengine/formula/formulaerror.h"
#include "printengine/formula/formulanode.h"
#include "printengine/model/reportdefinition.h"

#include <QString>

namespace qv::pe {

class FormulaProgram;

//! The value kind of a field's values, and of a parameter's.
ValueKind valueKindOf(FieldType type);
ValueKind valueKindOf(ReportParameter::ValueType type);

//! The checking pass of a FormulaProgram, between the parser and the
//! evaluator. It walks a parsed formula once: resolves fields to the
//! program's slots, formula references to compiled formulas (compiling them
//! on the way), parameters to their values and names to variables or
//! functions; gives every node its type; folds what is constant; and records
//! the summaries the formula reads. What does not fit is refused with the
//! program's error set: code, position and message.
//!
//! One checker serves one program for its life; it keeps the depth of the
//! checks in progress over formulas that refer to each other.
class FormulaChecker
{
public:
    explicit FormulaChecker(FormulaProgram &program);
    FormulaChecker(const FormulaChecker &) = delete;
    FormulaChecker &operator=(const FormulaChecker &) = delete;

    //! Checks \a tree, the parsed text of the program's formula \a formula.
    //! True, or false with the program's error set. \a depth receives the
    //! checking depth of the tree, the formulas it refers to included.
    bool checkFormula(int formula, FormulaNode *tree, int *depth);
    //! Whether the checked formula \a formula gives a boolean; false with the
    //! program's error set (a selection must).
    bool requireBoolean(int formula);

private:
    struct Scope;

    bool check(FormulaNode *n, Scope &scope);
    bool checkCall(FormulaNode *n, Scope &scope);
    bool checkBinary(FormulaNode *n);
    bool fold(FormulaNode *n);
    bool typeError(const FormulaNode *n, const QString &message, int code = FormulaTypeError);
    int fieldSlot(const FormulaNode *n);

    FormulaProgram &m_program;
    int m_current = -1;   //!< the formula being checked
    int m_checkDepth = 0; //!< check() calls in progress, over every formula being compiled
    int m_peakDepth = 0;  //!< the deepest check() of the formula being compiled
    int m_formulaDepth = 0; //!< checkFormula() calls in progress: 1 while a formula is checked, more through references
};

} // namespace qv::pe

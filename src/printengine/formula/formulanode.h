#pragma once

#include "printengine/formula/formulavalue.h"

#include <memory>
#include <vector>

namespace qv::pe {

struct FunctionForm;

enum class NodeKind : quint8 {
    Constant,      //!< value
    Name,          //!< a bare name as parsed: a variable or a function without arguments
    Variable,      //!< slot: variable slot; local: a Local variable
    Field,         //!< slot: field slot
    FormulaRef,    //!< slot: formula index
    Parameter,     //!< as parsed; the checker makes it a Constant holding the run's value
    Index,         //!< kids: array, subscript (1-based)
    ArrayLiteral,  //!< kids: elements
    Unary,         //!< op Neg or Not; kids: operand
    Binary,        //!< op; kids: left, right
    And, Or,       //!< kids: left, right (evaluated left to right, stopping early)
    In,            //!< kids: value, range or array
    Range,         //!< kids: low, high
    If,            //!< kids: condition, then, [else]
    Sequence,      //!< kids: statements; the value is the last one's
    Declare,       //!< name, declared; kids: [initial value]; slot: variable slot
    Assign,        //!< kids: Variable or Index, value
    Call,          //!< name; slot: function id; kids: arguments; summary: summary id or -1
    EvaluationTime //!< name: the keyword
};

enum class Op : quint8 { None, Add, Sub, Mul, Div, Pow, Mod, Concat, Eq, Ne, Lt, Gt, Le, Ge, StartsWith, Like, Neg, Not };

//! Variable scopes: Global (the default) and Shared are kept per job across
//! formulas and evaluations; Local variables belong to one formula and start
//! afresh at each evaluation.
enum class VariableScope : quint8 { Global, Shared, Local };

//! A node of a formula's tree. The parser builds it; the checker resolves
//! names to slots, sets each node's type and folds constant calls, so the
//! evaluator works on the same tree without looking anything up by name.
struct FormulaNode
{
    NodeKind kind = NodeKind::Constant;
    Op op = Op::None;
    VariableScope scope = VariableScope::Global;
    bool local = false;
    int position = 0;
    int length = 0;
    int depth = 1;          //!< height of the subtree, bounded by the parser
    int slot = -1;
    int summary = -1;
    FormulaType type;       //!< set by the checker
    FormulaType declared;   //!< Declare: the declared type
    FormulaValue value;     //!< Constant
    const FunctionForm *form = nullptr; //!< Call: the form the checker chose
    QString name;           //!< Name, Call, Declare (lower case); references as written
    std::vector<std::unique_ptr<FormulaNode>> kids;

    FormulaNode *kid(size_t i) const { return kids[i].get(); }
};

} // namespace qv::pe

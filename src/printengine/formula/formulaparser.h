#pragma once

#include "printengine/formula/formulaerror.h"
#include "printengine/formula/formulanode.h"
#include "printengine/formula/formulascanner.h"

namespace qv::pe {

//! Recursive descent parser of the formula language.
//!
//! Precedence, from loosest to tightest: ; (statements), := (a statement),
//! if-then-else, OR, AND, NOT, comparisons (= <> < > <= >= in startswith
//! like), to, + - &, * / mod, unary - and +, ^, subscript [ ].
//!
//! Nesting is bounded (maxNesting levels of parentheses, calls, NOT and
//! signs; maxDepth for the height of the tree, which also bounds long
//! operator chains), so no text makes the parser, the checker or the
//! evaluator overflow the stack.
class FormulaParser
{
public:
    static constexpr int maxNesting = 200;
    static constexpr int maxDepth = 1000;

    //! The tree of \a source, a Sequence node; null with \a error set on failure.
    static std::unique_ptr<FormulaNode> parse(const QString &source, FormulaError *error);

    //! Keywords that cannot name a variable.
    static bool isReserved(const QString &lowerName);
    //! The declared type of a type keyword ("numbervar" ...), or kind None.
    static FormulaType typeKeyword(const QString &lowerName);

private:
    explicit FormulaParser(const QString &source);
    using NodePtr = std::unique_ptr<FormulaNode>;

    NodePtr sequence(TokenType terminator);
    NodePtr statement();
    NodePtr declaration();
    NodePtr expression();
    NodePtr ifExpression();
    NodePtr orExpr();
    NodePtr andExpr();
    NodePtr notExpr();
    NodePtr comparison();
    NodePtr rangeExpr();
    NodePtr additive();
    NodePtr multiplicative();
    NodePtr unary();
    NodePtr power();
    NodePtr postfix();
    NodePtr primary();
    NodePtr arrayLiteral();

    const FormulaToken &peek(size_t ahead = 0) const;
    const FormulaToken &advance();
    bool isWord(const char *word, size_t ahead = 0) const;
    NodePtr make(NodeKind kind, const FormulaToken &at);
    NodePtr binary(NodeKind kind, Op op, NodePtr left, NodePtr right);
    NodePtr fail(const FormulaToken &at, const QString &message);
    NodePtr expected(const QString &message);
    bool enter();
    //! "The ) closing the ( at character 7 is missing."
    QString missingClose(QChar close) const;

    const QString &m_source;
    std::vector<FormulaToken> m_tokens;
    size_t m_pos = 0;
    int m_nesting = 0;
    std::vector<int> m_open; //!< positions of the ( and [ being parsed
    FormulaError m_error;
};

} // namespace qv::pe

#pragma once

#include <QString>

namespace qv::pe {

//! Error codes of formula checks and evaluation; they continue the engine's
//! ErrorCode numbers (api/printengine.h).
enum FormulaErrorCode : int {
    FormulaSyntaxError = 530,  //!< the text does not follow the grammar (missing ), unterminated string...)
    FormulaUnknownName = 531,  //!< a field, formula, parameter, variable or function that does not exist
    FormulaTypeError = 532,    //!< a value of the wrong type, a wrong argument count, a selection that is not boolean
    FormulaRecursion = 533,    //!< formulas that refer to each other in a cycle
    FormulaTooComplex = 534,   //!< nesting deeper than the parser allows
    FormulaRuntimeError = 535, //!< evaluation failed: division by zero, subscript outside the array, invalid date
};

//! A problem found while checking or evaluating a formula: the engine's
//! error code (FormulaSyntaxError ... above), the 0-based offset
//! and length of the offending text, and the message naming the problem.
struct FormulaError
{
    int code = 0;
    int position = -1;      //!< offset in the formula's text; -1 when there is none
    int length = 0;
    QString message;        //!< "The ) closing the ( at character 3 is missing."
    QString formulaName;    //!< the formula the problem is in, when it is a referenced one

    bool isError() const { return code != 0; }
    //! The full text for the job: the message, the position as a 1-based
    //! character number (with the line and column when \a source has several
    //! lines) and the offending text as written, e.g.
    //! The ) closing the ( at character 3 is missing. At character 12: "AND".
    //! \a source is the text the position refers to.
    QString text(const QString &source) const;
};

//! Whether the character at \a i of \a text would not be seen when shown:
//! a separator other than the space, a control or format character
//! (U+200B, U+2028, U+3000 ...), a lone surrogate. Tabs and line ends are
//! ordinary.
bool isInvisible(const QString &text, qsizetype i);
//! The code of the character at \a i of \a text, "U+2028".
QString codeOf(const QString &text, qsizetype i);
//! \a text with each invisible character written as its code, "1<U+3000>+2".
QString visibleText(const QString &text);
//! A name as a message quotes it: whole up to 60 characters, else its start
//! and its length, so a huge name cannot make a huge message.
QString shownName(const QString &name);

} // namespace qv::pe

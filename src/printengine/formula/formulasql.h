#pragma once

#include "printengine/formula/formulaprogram.h"

#include <QVariantList>

#include <functional>

namespace qv::pe {

//! A condition for an SQL WHERE clause with its values bound in order to
//! its ? placeholders.
struct SqlCondition
{
    QString sql;           //!< empty when no part of the formula could be translated
    QVariantList values;
    //! True when the whole formula was translated: the rows the database
    //! returns are exactly the selected ones. Otherwise the condition is a
    //! prefilter and the formula must still be evaluated for each row.
    bool complete = false;
};

//! The column expression of a field as the SQL text must name it (quoted
//! as the database needs), or an empty text when the field's column cannot
//! be compared in the database exactly as the formula compares it: such
//! comparisons stay in the formula. Exactly means: text columns compare
//! case-sensitively and keep trailing blanks (SQLite's and PostgreSQL's
//! default collations for text, not padded CHAR columns or case-insensitive
//! collations); date fields are held as dates without a time of day; numbers
//! compare as numbers.
using SqlColumnNamer = std::function<QString(const FieldUse &field)>;

//! Translates a compiled record selection formula, or those of its AND
//! conjuncts that allow it, into an SQL condition giving exactly the same
//! result. Translated: a field compared with a constant (numbers and
//! currency with = <> < > <= >=, dates likewise, strings with = and <>),
//! `field in a to b` over numbers and dates, `field in [ ... ]`, TRUE,
//! FALSE, AND, OR, NOT, and references to formulas made only of these.
//! Constants include parameters and calls on constants, which the checker
//! has already computed.
//! A comparison with a null field is FALSE in formulas and NULL in SQL, so a
//! comparison under NOT is written with "col IS NOT NULL AND ..." to keep the
//! results equal.
SqlCondition translateSelection(const FormulaProgram &program, int formula, const SqlColumnNamer &column);

} // namespace qv::pe

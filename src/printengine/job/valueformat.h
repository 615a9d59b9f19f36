#pragma once

#include "printengine/formula/formulavalue.h"

#include <QString>

namespace qv::pe {

//! The text of \a value shown with an object's display \a format:
//! - numbers and currency: a pattern such as "#,##0.00", "0", "0.0%" or
//!   "$#,##0.00": text before the digits is kept in front (after a minus sign),
//!   "," in the integer part groups thousands, the 0s of the integer part are
//!   the least digits shown, the 0s and #s after "." the decimals (rounded
//!   half away from zero), and "%" shows the value times 100;
//! - dates, times and date-times: Qt's date and time format ("yyyy-MM-dd",
//!   "MMMM yyyy", "HH:mm") with English names (the C locale);
//! - booleans: "yes text;no text", e.g. "Yes;No";
//! - texts: the text itself.
//! An empty format gives the default text (FormulaFunctions::defaultText); a
//! null value the empty text.
QString formatValue(const FormulaValue &value, const QString &format);

} // namespace qv::pe

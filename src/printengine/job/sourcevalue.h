#pragma once

#include "printengine/formula/formulavalue.h"
#include "printengine/model/reportdefinition.h"

#include <QVariant>

#include <vector>

namespace qv::pe {

struct SourceField;

//! The kind of value a table field of \a type gives formulas (Memo is a string).
ValueKind fieldValueKind(FieldType type);

//! The value kinds of a source's slots (\a fields): \a kinds when it gives one
//! per slot, else each slot's field's kind by its type (String for a slot
//! naming no field of \a report).
std::vector<ValueKind> slotKinds(const ReportDefinition &report, const std::vector<SourceField> &fields,
                                 std::vector<ValueKind> kinds);

//! A value read from a database (or from saved data) as a field of \a kind:
//! numbers from numbers or numeric texts, booleans from booleans, 0/1 and
//! "t"/"f"/"true"/"false"/"yes"/"no", dates from dates, date-times or ISO
//! texts ("yyyy-MM-dd", with a time of day after it ignored), date-times and
//! times from theirs or ISO texts. A null, or a text that is no value of the
//! kind, gives a null of the kind. Dates and numbers are read without
//! building texts.
FormulaValue sourceValue(ValueKind kind, const QVariant &value);

} // namespace qv::pe

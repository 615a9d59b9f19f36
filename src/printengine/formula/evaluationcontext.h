#pragma once

#include "printengine/formula/formulavalue.h"

#include <QDateTime>

namespace qv::pe {

//! What a formula reads while it runs: the current record, summaries and
//! group names, page numbers and the clock. The job runner implements it;
//! the slots and summary numbers are those of the FormulaProgram the
//! formulas were compiled in (FormulaProgram::fields(), summaries()).
class EvaluationContext
{
public:
    virtual ~EvaluationContext() = default;
    //! The current record's value of the field in \a slot (null for a database null).
    virtual const FormulaValue &field(int slot) const = 0;
    //! The value of the summary or group name \a id for the current group.
    virtual FormulaValue summary(int id) const = 0;
    virtual int pageNumber() const = 0;
    virtual int totalPageCount() const = 0;
    virtual int recordNumber() const = 0;
    //! The date and time CurrentDate, CurrentTime and CurrentDateTime give:
    //! fixed for a run, so every record sees the same value.
    virtual QDateTime currentDateTime() const = 0;
};

} // namespace qv::pe

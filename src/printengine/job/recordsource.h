#pragma once

#include "printengine/formula/formulavalue.h"
#include "printengine/model/reportdefinition.h"

#include <QList>
#include <QString>

#include <vector>

namespace qv::pe {

//! A field a run reads, in the slot numbering of the run's FormulaProgram
//! (FormulaProgram::fields()): the report table's index and the field's index
//! in that table.
struct SourceField
{
    int table = -1;
    int field = -1;
};

//! An order the source is asked to give its rows in: a slot and a direction.
struct SourceOrder
{
    int slot = -1;
    SortDirection direction = SortDirection::Ascending;
};

//! Where a run's records come from, one at a time, each as the values of the
//! run's field slots. Made and read on the run's thread; cancel() may be
//! called from any thread and makes a running next() fail soon, a database
//! query in progress included.
class RecordSource
{
public:
    virtual ~RecordSource() = default;
    //! The next record into \a slots (sized to the slot count); false at the end
    //! or on failure (then error() is set).
    virtual bool next(std::vector<FormulaValue> &slots) = 0;
    //! Empty when the source is fine; else why it failed, naming what and where.
    virtual QString error() const = 0;
    virtual int errorCode() const = 0;
    //! Any thread.
    virtual void cancel() = 0;
};

} // namespace qv::pe

#pragma once

#include "printengine/job/joinplan.h"
#include "printengine/job/recordsource.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <atomic>
#include <vector>

namespace qv::pe {

//! The records of a report read from the rows saved with it
//! (ReportDefinition::savedData) instead of its databases: the same slots,
//! the same values as SqlRecordSource gives, and the tables joined on their
//! links the same way, in memory (an inner link keeps the combinations whose
//! linked fields are equal and not null, an outer one also keeps a row
//! without a match, with nulls for the table it links to). Rows come in
//! the saved order of the first table, each with its matches in their saved
//! order.
class SavedDataSource : public RecordSource
{
public:
    //! \a slots and \a kinds as for SqlRecordSource.
    SavedDataSource(const ReportDefinition &report, std::vector<SourceField> fields, std::vector<ValueKind> kinds = {});

    //! Joins the saved rows. False with error() when a table the run reads has
    //! no saved rows in the report, or its links cannot be followed.
    bool open();

    bool next(std::vector<FormulaValue> &values) override;
    QString error() const override { return m_error; }
    int errorCode() const override { return m_errorCode; }
    void cancel() override { m_cancelled.store(true, std::memory_order_relaxed); }
    bool isCancelled() const { return m_cancelled.load(std::memory_order_relaxed); }

private:
    const QVariant &cell(size_t combination, size_t step, int field) const;

    const ReportDefinition m_report;
    std::vector<SourceField> m_slots;
    std::vector<ValueKind> m_kinds;
    std::vector<JoinStep> m_steps;
    std::vector<const QList<QList<QVariant>> *> m_rows; //!< per step: the table's saved rows
    std::vector<int> m_slotStep;                       //!< per slot: its table's step, -1 when not read
    //! The joined rows: per combination, the row of each step (-1: none, from an outer link).
    std::vector<int> m_combinations;
    size_t m_next = 0;
    size_t m_count = 0;
    bool m_opened = false;
    QString m_error;
    int m_errorCode = 0;
    std::atomic<bool> m_cancelled{false};
};

} // namespace qv::pe

#include "printengine/job/runsource.h"

#include "printengine/formula/formulaprogram.h"

#include <atomic>

namespace qv::pe {

namespace {

//! The rows a report keeps with itself, for a report over one table.
class SavedRowsSource final : public RecordSource
{
public:
    SavedRowsSource(const SavedTableData &data, std::vector<std::pair<int, ValueKind>> columns)
        : m_data(data), m_columns(std::move(columns))
    {}

    bool next(std::vector<FormulaValue> &out) override
    {
        if (m_cancelled.load(std::memory_order_relaxed) || m_row >= m_data.rows.size())
            return false;
        const QList<QVariant> &row = m_data.rows[m_row++];
        for (size_t s = 0; s < m_columns.size(); ++s) {
            const auto &[column, kind] = m_columns[s];
            out[s] = FormulaValue::fromVariant(kind, column < row.size() ? row[column] : QVariant());
        }
        return true;
    }
    QString error() const override { return QString(); }
    int errorCode() const override { return 0; }
    void cancel() override { m_cancelled.store(true, std::memory_order_relaxed); }

private:
    const SavedTableData &m_data;
    std::vector<std::pair<int, ValueKind>> m_columns; //!< by slot: the row's column and the field's kind
    qsizetype m_row = 0;
    std::atomic<bool> m_cancelled{false};
};

} // namespace

RunSource makeRecordSource(PrintJob &job, const FormulaProgram &program, const SourceRequest &)
{
    // Reading from databases comes with the SQL record source; until then a
    // run reads the saved rows of a report over a single table.
    RunSource out;
    const ReportDefinition &report = job.report();
    if (!report.hasSavedData() || report.tables.size() != 1) {
        out.errorCode = RunDatabaseError;
        out.error = QStringLiteral("The report's databases cannot be read by this build; only saved data of a single table can.");
        return out;
    }
    const ReportTable &table = report.tables.first();
    const SavedTableData *data = nullptr;
    for (const SavedTableData &d : report.savedData)
        if (d.table.compare(table.name, Qt::CaseInsensitive) == 0)
            data = &d;
    if (!data) {
        out.errorCode = RunDatabaseError;
        out.error = QStringLiteral("The report has no saved data of the table %1.").arg(table.name);
        return out;
    }
    std::vector<std::pair<int, ValueKind>> columns;
    for (const FieldUse &f : program.fields())
        columns.emplace_back(table.fieldIndex(f.field), f.kind);
    out.source = std::make_unique<SavedRowsSource>(*data, std::move(columns));
    return out;
}

} // namespace qv::pe

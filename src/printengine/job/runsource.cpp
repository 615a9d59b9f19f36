#include "printengine/job/runsource.h"

#include "printengine/formula/formulaprogram.h"
#include "printengine/job/saveddatasource.h"
#include "printengine/job/sqlrecordsource.h"

namespace qv::pe {

RunSource makeRecordSource(PrintJob &job, const FormulaProgram &program, const SourceRequest &request)
{
    RunSource out;
    const ReportDefinition &report = job.runReport();
    std::vector<SourceField> fields;
    std::vector<ValueKind> kinds;
    fields.reserve(program.fields().size());
    kinds.reserve(program.fields().size());
    for (const FieldUse &use : program.fields()) {
        const int table = report.tableIndex(use.table);
        const int field = table < 0 ? -1 : report.tables[table].fieldIndex(use.field);
        if (field < 0) {
            out.errorCode = RunSchemaError;
            out.error = QStringLiteral("The report has no field %1.%2.").arg(use.table, use.field);
            return out;
        }
        fields.push_back(SourceField{table, field});
        kinds.push_back(use.kind);
    }

    // Saved rows stand in for the databases while the report keeps them.
    if (report.hasSavedData()) {
        auto saved = std::make_unique<SavedDataSource>(report, std::move(fields), std::move(kinds));
        if (!saved->open()) {
            out.errorCode = saved->errorCode() ? saved->errorCode() : RunValueError;
            out.error = saved->error();
            return out;
        }
        out.source = std::move(saved);
        out.groupingRefused = QStringLiteral("the report reads its saved data");
        return out;
    }

    auto sql = std::make_unique<SqlRecordSource>(report, std::move(fields), std::move(kinds));
    // Opening reads the schema, which may wait on the database (a lock, a
    // slow query): a cancel stops that too. The run keeps the hook while it
    // reads, and takes it away before the source goes.
    SqlRecordSource *opening = sql.get();
    job.setCancelHook([opening]() { opening->cancel(); });
    if (!sql->open()) {
        job.setCancelHook({});
        out.errorCode = sql->errorCode() ? sql->errorCode() : RunDatabaseError;
        out.error = sql->error();
        return out;
    }
    if (request.recordSelection >= 0)
        out.selectionApplied = sql->setSelection(program, request.recordSelection).complete;
    if (request.grouping) {
        if (request.recordSelection >= 0 && !out.selectionApplied)
            out.groupingRefused = QStringLiteral("the record selection does not translate to SQL completely");
        else if (sql->setGrouping(*request.grouping, &out.groupingRefused))
            out.grouped = true;
    }
    if (!out.grouped && !request.order.empty())
        out.ordered = sql->setOrder(QList<SourceOrder>(request.order.begin(), request.order.end()));
    out.source = std::move(sql);
    return out;
}

} // namespace qv::pe

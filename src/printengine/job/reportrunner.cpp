// STAND-IN for the job runner, dropped at the merge for the real one. It does
// just enough for the engine's start, status, cancel and export to be built
// and tested: it opens each table's database (a failure fails the run), sends
// the report header, one detail per row of the first table (texts and the
// fields of that table) and the report footer, and counts the rows. With the
// environment variable QV_STANDIN_BUSY_RUN set it keeps counting after the
// report header until the job is cancelled.
#include "printengine/job/reportrunner.h"

#include "printengine/job/connectionfactory.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>

#include <memory>
#include <vector>

namespace qv::pe {

namespace {

class NoEvaluator final : public SectionEvaluator
{
public:
    bool evaluate(int, PrintedSection &, QString *error) override
    {
        if (error)
            *error = QStringLiteral("Page sections are not evaluated by this run");
        return false;
    }
};

RunResult failed(int code, const QString &text)
{
    return RunResult{JobStatus::Failed, code, text};
}

} // namespace

RunResult runReport(PrintJob &job, SectionSink &sink)
{
    const ReportDefinition &report = job.report();
    std::vector<std::unique_ptr<TableConnection>> connections;
    for (const ReportTable &table : report.tables) {
        auto connection = std::make_unique<TableConnection>(table);
        if (!connection->isOpen() || !connection->checkSource())
            return failed(RunDatabaseError, QStringLiteral("Table %1 (%2): %3")
                                                .arg(table.name, table.location.text(), connection->errorText()));
        connections.push_back(std::move(connection));
    }
    NoEvaluator evaluator;
    QString error;
    if (!sink.begin(report, evaluator, &error))
        return failed(RunOutputError, error);
    const auto send = [&](Area area, const QSqlRecord *row) {
        for (int i = 0; i < report.sections.size(); ++i) {
            const ReportSection &section = report.sections[i];
            if (section.area() != area || !section.visible)
                continue;
            PrintedSection printed;
            printed.section = i;
            for (const ReportObject &object : section.objects) {
                PrintedValue value;
                if (object.kind == ReportObject::Kind::Text) {
                    value.text = object.text;
                } else if (object.kind == ReportObject::Kind::Field && row && !report.tables.isEmpty()
                           && report.tables.first().name.compare(object.table, Qt::CaseInsensitive) == 0) {
                    const ReportTable &table = report.tables.first();
                    const int f = table.fieldIndex(object.field);
                    for (int c = 0; f >= 0 && c < row->count(); ++c) {
                        if (table.fields[f].readsColumn(row->fieldName(c)))
                            value.text = row->value(c).toString();
                    }
                }
                printed.values.push_back(std::move(value));
            }
            if (!sink.add(printed, &error))
                return false;
        }
        return true;
    };
    if (!send(Area::ReportHeader, nullptr))
        return failed(RunOutputError, error);
    if (qEnvironmentVariableIsSet("QV_STANDIN_BUSY_RUN")) {
        while (!job.isCancelled()) {
            job.addRecordsRead(1);
            job.addRecordsSelected(1);
            QThread::msleep(2);
        }
    }
    if (!connections.empty()) {
        QSqlQuery query(connections.front()->database());
        query.setForwardOnly(true);
        if (!query.exec(connections.front()->sourceQuery()))
            return failed(RunDatabaseError, query.lastError().text());
        while (!job.isCancelled() && query.next()) {
            job.addRecordsRead(1);
            job.addRecordsSelected(1);
            const QSqlRecord row = query.record();
            if (!send(Area::Details, &row))
                return failed(RunOutputError, error);
            job.addRecordsPrinted(1);
        }
    }
    if (job.isCancelled())
        return RunResult{JobStatus::Cancelled, 0, {}};
    if (!send(Area::ReportFooter, nullptr))
        return failed(RunOutputError, error);
    if (!sink.finish(&error))
        return failed(RunOutputError, error);
    job.addPages(1);
    return RunResult{};
}

} // namespace qv::pe

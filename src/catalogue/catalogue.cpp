/*
 * Builds what a user sees of the catalogue and prepares a report for use, over cursors the caller
 * owns. reportGroupFilter turns the session's rights and the link table into a filter on the
 * groups table. visibleGroups applies that filter, then walks the reports cursor once per group
 * and judges each row with judgeRow. prepareReport finds a row, builds a TReportClass that
 * verifies or initializes it, and hands a usable record to the RunOptionsOpener, reporting through
 * showOutcome. Each cursor whose filter is changed here is restored by FilterGuard, even when an
 * exception leaves.
 */
#include "catalogue.h"

#include "catalogue/filetime.h"
#include "platform/errorreport.h"
#include "platform/promptservice.h"
#include "session/sessioncontext.h"
#include "store/filterexpression.h"
#include "store/tablecursor.h"

#include <QFile>
#include <QFileInfo>

namespace qv::catalogue {

namespace {

const QString kReportGroup = QStringLiteral("Report Group");
const QString kDisabled = QStringLiteral("Disabled");
const QString kNumber = QStringLiteral("Validation #");

//! Puts a cursor's filter back as it was, however the caller leaves.
class FilterGuard
{
public:
    explicit FilterGuard(TableCursor &cursor)
        : m_cursor(cursor), m_filter(cursor.filter()), m_filtered(cursor.isFiltered())
    {
    }
    // Restoring is best effort: an exception escaping a destructor during stack unwinding would
    // call std::terminate, so failures are swallowed.
    ~FilterGuard()
    {
        try {
            m_cursor.setFilter(m_filter);
            m_cursor.setFiltered(m_filtered);
        } catch (...) {
        }
    }

private:
    TableCursor &m_cursor;
    QString m_filter;
    bool m_filtered;
};

//! "'prefix*'": the quoted prefix followed by the star that makes it a prefix match.
QString prefixPattern(const QString &prefix)
{
    // The star goes in front of the last character, the closing quote, so a quoted 'abc' becomes
    // 'abc*'.
    QString quoted = filterQuote(prefix);
    quoted.insert(quoted.size() - 1, QLatin1Char('*'));
    return quoted;
}

bool isReadableFile(const QString &path)
{
    // The isFile check comes first, so a folder, FIFO or device is never opened and nothing blocks
    // here.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return false;
    QFile file(path);
    return file.open(QIODevice::ReadOnly);
}

} // namespace

QString reportGroupFilter(const SessionContext &session, bool editable, bool showPrivate, TableCursor &links)
{
    if (editable) {
        // An empty filter makes visibleGroups switch filtering off, so every group is listed,
        // disabled ones too.
        if (showPrivate)
            return {};
        // This hides every group whose name begins with the private prefix, the user's own private
        // group included, and does not hide disabled groups.
        return QStringLiteral("([Report Group] <> ") + prefixPattern(session.privateGroupPrefix())
               + QStringLiteral(")");
    }

    // For access group "Sales" linked to groups A and B, the result reads as (own private OR A OR
    // B) AND NOT Disabled. The private group is always the first term, so the OR is never empty,
    // even with no links.
    QString filter = QStringLiteral("((") + filterEquals(kReportGroup, session.privateGroupName())
                     + QStringLiteral(")");
    {
        // The guard's scope ends before the return, so the link cursor's filter is already
        // restored when the caller gets the text.
        FilterGuard guard(links);
        links.setFilter(QStringLiteral("(") + filterEquals(QStringLiteral("Access Group"), session.accessGroup)
                        + QStringLiteral(") AND (NOT [Disabled])"));
        links.setFiltered(true);
        for (bool found = links.findFirst(); found; found = links.findNext())
            filter += QStringLiteral(" OR (") + filterEquals(kReportGroup, links[kReportGroup].asString())
                      + QStringLiteral(")");
    }
    return filter + QStringLiteral(") AND (NOT [Disabled])");
}

QString toString(RowState state)
{
    switch (state) {
    case RowState::Current:
        return QStringLiteral("current");
    case RowState::NotCurrent:
        return QStringLiteral("not current");
    case RowState::OutOfDate:
        return QStringLiteral("out of date");
    case RowState::BadConfiguration:
        return QStringLiteral("configuration missing or bad");
    case RowState::FileMissing:
        return QStringLiteral("report file not found");
    }
    return {};
}

// The checks run in the same order as the reasons in the TReportClass constructor: missing file,
// then not current, then configuration, then the stamp. A row failing several checks gets the same
// state both ways.
RowState judgeRow(TableCursor &reports)
{
    const QString path = reports[QStringLiteral("Report File")].asString();
    if (!isReadableFile(path))
        return RowState::FileMissing;
    if (!reports[QStringLiteral("Current")].asBoolean())
        return RowState::NotCurrent;
    if (!TReportClass::isWellFormed(TReportClass::readConfiguration(reports)))
        return RowState::BadConfiguration;
    const quint32 fileTime = packedFileTime(path);
    // A file time that cannot be packed (0) never counts as current. The comparison is in
    // two-second units, so a stamp of 10:00:00 matches a file time of 10:00:01.
    if (fileTime == 0 || packFileTime(reports[QStringLiteral("File Time Stamp")].asDateTime()) != fileTime)
        return RowState::OutOfDate;
    return RowState::Current;
}

QList<CatalogueGroup> visibleGroups(const SessionContext &session, bool showPrivate, TableCursor &groups,
                                    TableCursor &links, TableCursor &reports)
{
    // Whether the tree is editable comes only from the session's manageReports right.
    const QString filter = reportGroupFilter(session, session.rights.manageReports, showPrivate, links);
    QList<CatalogueGroup> list;
    {
        FilterGuard guard(groups);
        groups.setFilter(filter);
        groups.setFiltered(!filter.isEmpty());
        for (bool found = groups.findFirst(); found; found = groups.findNext()) {
            CatalogueGroup group;
            group.name = groups[kReportGroup].asString();
            group.description = groups[QStringLiteral("Description")].asString();
            group.disabled = groups[kDisabled].asBoolean();
            // Exact name equality, so a group that only begins with the private prefix is not
            // marked private.
            group.isPrivate = group.name == session.privateGroupName();
            list.append(group);
        }
    }
    // One guard covers the whole loop: the reports filter is replaced for each group and restored
    // once at the end.
    FilterGuard guard(reports);
    for (CatalogueGroup &group : list) {
        reports.setFilter(filterEquals(kReportGroup, group.name));
        reports.setFiltered(true);
        for (bool found = reports.findFirst(); found; found = reports.findNext()) {
            CatalogueReport report;
            report.number = reports[kNumber].asInteger();
            report.description = reports[QStringLiteral("Description")].asString();
            report.reportFile = reports[QStringLiteral("Report File")].asString();
            report.disabled = reports[kDisabled].asBoolean();
            report.state = judgeRow(reports);
            group.reports.append(report);
        }
    }
    return list;
}

QString emptySetupText()
{
    return QStringLiteral("< Empty - initialize first >");
}

QString damagedSetupText()
{
    return QStringLiteral("< Damaged or unknown configuration - initialize first >");
}

QString storedSetupViewText(const QString &configuration)
{
    if (configuration.isEmpty())
        return emptySetupText();
    // The marker is stripped, so the view shows only the setup text that follows it.
    if (TReportClass::isWellFormed(configuration))
        return configuration.mid(TReportClass::configMarker().size());
    return damagedSetupText();
}

QString storedSetupViewText(TableCursor &reports)
{
    return storedSetupViewText(TReportClass::readConfiguration(reports));
}

// The fields are {initialise, show, setupMode}. A value outside the enum gets all three false.
PrepareSwitches switchesFor(ReportCommand command)
{
    switch (command) {
    case ReportCommand::RunReport:
        return {false, true, false};
    case ReportCommand::InitializeOnly:
        return {true, false, false};
    case ReportCommand::SetOptions:
        return {false, true, true};
    case ReportCommand::InitializeAndSetOptions:
        return {true, true, true};
    }
    return {};
}

QString noOptionsWindowText()
{
    return QStringLiteral("The run options window is not available yet.");
}

void showOutcome(TReportClass &record, const QString &caption)
{
    const QString status = record.status();
    // An abandoned initialization clears the status, so it shows no message here.
    if (status.isEmpty())
        return;
    PromptService &prompts = PromptService::instance();
    // The log question is asked only when an engine with a progress log exists. Otherwise the
    // box's icon follows ok.
    if (record.engine && record.engine->progressLog) {
        if (prompts.yesNo(status + QStringLiteral("\nView Log File?"), caption) == PromptAnswer::Yes)
            record.engine->progressLog->show(true);
        return;
    }
    PromptRequest request;
    request.icon = record.ok ? PromptIcon::Information : PromptIcon::Error;
    request.caption = caption;
    request.text = status;
    prompts.ask(request);
}

PrepareResult prepareReport(TableCursor &reports, int number, ReportCommand command, const PrepareContext &context)
{
    const PrepareSwitches switches = switchesFor(command);
    std::unique_ptr<TReportClass> record;
    std::unique_ptr<RunOptionsHandle> window;
    // Busy calls the callback only when the state changes. Its destructor hides the cursor on
    // every return path, so no early return leaves the busy cursor on.
    struct Busy
    {
        const std::function<void(bool)> &busy;
        bool on = false;
        void set(bool value)
        {
            if (busy && on != value)
                busy(value);
            on = value;
        }
        ~Busy() { set(false); }
    } busy{context.busy};

    try {
        // locate leaves the cursor on the found row, which the TReportClass constructor judges.
        // NotFound shows nothing.
        if (!reports.locate(kNumber, number))
            return PrepareResult::NotFound;

        busy.set(true);
        // Building the record may open the print engine and run a verification or an
        // initialization, which is why the busy cursor is shown around it.
        record = std::make_unique<TReportClass>(
            reports, switches.initialise ? TReportClass::Mode::ForceInitialise : TReportClass::Mode::VerifyOnly,
            context.processing);
        busy.set(false);

        if (!record->ok) {
            showOutcome(*record, QStringLiteral("Report Error"));
            return PrepareResult::NotUsable;
        }

        // Without an opener, RunReport, SetOptions and InitializeAndSetOptions end with the "not
        // available" message. For InitializeAndSetOptions the constructor has still already
        // initialized the row.
        if (!context.opener) {
            if (switches.show) {
                PromptService::instance().information(noOptionsWindowText(), QStringLiteral("Run Report"));
                return PrepareResult::NoOptionsWindow;
            }
            // Initialization has written what it gives; there are no run options to add.
            showOutcome(*record, QStringLiteral("Successful Initialization"));
            return PrepareResult::Initialised;
        }

        // The record moves into the window and is null from here on, so later steps reach it
        // through window->record().
        window = context.opener->open(std::move(record), switches.setupMode);
        // Initializing commands write the run options' values at once, before any showing.
        if (switches.initialise)
            window->save();
        if (switches.show) {
            window->show();
            return PrepareResult::Opened;
        }
        showOutcome(window->record(), QStringLiteral("Successful Initialization"));
        return PrepareResult::Initialised;
    } catch (...) {
        // Exceptions from the record, the opener or the window end up here. The busy cursor is
        // hidden and the window is dropped before the error box.
        busy.set(false);
        window.reset();
        record.reset();
        reportError(currentExceptionText());
        return PrepareResult::Failed;
    }
}

} // namespace qv::catalogue

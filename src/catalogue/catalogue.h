#pragma once

// The catalogue as a user sees it: which report groups are listed to whom,
// the text that shows a report's stored setup, and preparing a report for
// initialization, its run options or a run. Plain functions in qv::catalogue
// over the caller's cursors, so the reports tree and quorvelctl apply the
// same rules; windows come in through the RunOptionsOpener seam.

#include "catalogue/reportclass.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace qv {

class PromptService;
class SessionContext;
class SetupProcessing;
class TableCursor;

namespace catalogue {

// --- Which report groups a user sees

//! The filter on the report group table for \a session's tree: \a editable
//! (the user may manage reports) with \a showPrivate shows every group (empty
//! filter); editable without it hides the groups whose name begins like the
//! user's private group; otherwise the user's private group and the groups
//! linked to the user's access group by links that are not disabled, only
//! groups that are not disabled. \a links is the link table's cursor; its
//! filter is used for the search and restored afterwards. Every name is
//! quoted, so quotes and stars in names match only themselves.
QString reportGroupFilter(const SessionContext &session, bool editable, bool showPrivate, TableCursor &links);

//! How a row stands, judged without an engine (quicker than TReportClass).
enum class RowState {
    Current,         //!< flagged current, well-formed, stamp equals the file's time
    NotCurrent,      //!< "Current" is false
    OutOfDate,       //!< the file's time differs from the stamp
    BadConfiguration,//!< no configuration, or not well-formed
    FileMissing,     //!< the report file is not a readable regular file
};
QString toString(RowState state);
//! Judges the row \a reports is on as TReportClass does, without verifying.
RowState judgeRow(TableCursor &reports);

struct CatalogueReport
{
    int number = 0; //!< "Validation #"
    QString description;
    QString reportFile;
    bool disabled = false;
    RowState state = RowState::BadConfiguration;
};

struct CatalogueGroup
{
    QString name;        //!< "Report Group"
    QString description;
    bool disabled = false;
    bool isPrivate = false; //!< the user's own private group
    QList<CatalogueReport> reports;
};

//! The groups \a session's tree lists (editable when the user may manage
//! reports), in key order, each with its reports in "Validation #" order.
//! The cursors' filters are restored afterwards.
QList<CatalogueGroup> visibleGroups(const SessionContext &session, bool showPrivate, TableCursor &groups,
                                    TableCursor &links, TableCursor &reports);

// --- The stored setup shown to the user

QString emptySetupText();   //!< "< Empty - initialize first >"
QString damagedSetupText(); //!< "< Damaged or unknown configuration - initialize first >"
//! What the stored setup view shows for \a configuration.
QString storedSetupViewText(const QString &configuration);
//! The same for the row \a reports is on (a memo that cannot be read is empty).
QString storedSetupViewText(TableCursor &reports);

// --- Preparing a report

//! The tree's commands that prepare a report.
enum class ReportCommand { InitializeOnly = 64, RunReport = 66, SetOptions = 67, InitializeAndSetOptions = 68 };

struct PrepareSwitches
{
    bool initialise = false;
    bool show = false;      //!< show the run options window
    bool setupMode = false; //!< the window in setup mode, else run mode

    bool operator==(const PrepareSwitches &) const = default;
};
PrepareSwitches switchesFor(ReportCommand command);

//! The run options window made for a usable record.
class RunOptionsHandle
{
public:
    virtual ~RunOptionsHandle() = default;
    //! The record the window works on.
    virtual TReportClass &record() = 0;
    //! Save: writes the run options' values into the stored setup and the catalogue.
    virtual void save() = 0;
    //! Shows the window on its first page, or, in run mode with Run enabled
    //! and "Run Direct" checked, runs the report without showing it. The
    //! window lives on after the handle is destroyed once it was shown.
    virtual void show() = 0;
};

//! Makes the run options window: the seam the Report Centre fills in.
class RunOptionsOpener
{
public:
    virtual ~RunOptionsOpener() = default;
    //! Takes over \a record (usable) and makes its window in setup or run
    //! mode; may throw (the error box shows it).
    virtual std::unique_ptr<RunOptionsHandle> open(std::unique_ptr<TReportClass> record, bool setupMode) = 0;
};

//! What preparing a report has to hand.
struct PrepareContext
{
    RunOptionsOpener *opener = nullptr;    //!< none until the run options window exists
    SetupProcessing *processing = nullptr; //!< the program's when none
    std::function<void(bool)> busy;        //!< shows (true) and hides the busy cursor
};

enum class PrepareResult {
    NotFound,      //!< no row with that number: nothing happened
    NotUsable,     //!< the record was not usable: "Report Error" shown
    Initialised,   //!< initialized without showing a window: outcome shown
    Opened,        //!< the run options window was shown or the report ran
    NoOptionsWindow,//!< a usable record, but no window to show it in
    Failed,        //!< an exception, shown by the error box
};

QString noOptionsWindowText(); //!< what the user reads when there is no run options window yet

//! Prepares the report whose "Validation #" is \a number for \a command;
//! \a reports is the report table's cursor, left on that row.
PrepareResult prepareReport(TableCursor &reports, int number, ReportCommand command,
                            const PrepareContext &context = {});

//! The outcome message of \a record under \a caption: nothing for an empty
//! status; after an initialization with a log, "status\nView Log File?" and
//! Yes shows the log modally; otherwise an OK box.
void showOutcome(TReportClass &record, const QString &caption);

} // namespace catalogue
} // namespace qv

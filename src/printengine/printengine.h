#pragma once

#include "printengine/reportdefinition.h"

#include <QMap>
#include <QString>

#include <optional>

namespace qv::pe {

//! Error codes a job keeps for its last failure. 0 means no error.
enum ErrorCode : int {
    NoError = 0,
    EngineNotOpen = 500,     //!< a job call before openEngine() or after closeEngine()
    UnknownJob = 501,        //!< the job number is not an open job
    CannotOpenReport = 502,  //!< openJob(): the report file could not be read
    IndexOutOfRange = 503,   //!< a section, group or sort field index outside the report's
    NoSuchSection = 504,     //!< a section code the report does not have
    InvalidValue = 505,      //!< a value the report cannot hold (empty sort field, text too long...)
    FormulaNotFound = 510,   //!< the named formula does not exist
};

//! Which version versionOf() reports; the numbers are the selectors callers pass.
enum class Component { Library = 100, Engine = 200 };

struct Version
{
    int majorNumber = 0;
    int minorNumber = 0;
    //! "major.minor" with the minor number in two digits ("1.05").
    QString text() const;
};

//! Status of a print job. None for a number that is not an open job.
enum class JobStatus { None = 0, NotStarted = 1, InProgress = 2, Completed = 3, Failed = 4, Cancelled = 5, Halted = 6 };

//! Progress counters of a job.
struct JobInfo
{
    int recordsRead = 0;
    int recordsSelected = 0;
    int recordsPrinted = 0;
    int pages = 0;
};

//! Format of a section or an area. Reading fills every member; when writing,
//! a member left empty is not changed.
struct SectionFormat
{
    std::optional<bool> visible = std::nullopt;
    std::optional<bool> showArea = std::nullopt;
    std::optional<bool> newPageBefore = std::nullopt;
    std::optional<bool> newPageAfter = std::nullopt;
    std::optional<bool> keepTogether = std::nullopt;
    std::optional<bool> suppressBlank = std::nullopt;
};

//! A group's options (the whole record is read and written at once).
struct GroupOptions
{
    static constexpr int maxTextLength = 511; //!< field, orderBy, instanceField and parentField

    int condition = 0;          //!< 0..7, meaning set by the value type of the group's field
    QString field;              //!< "{@GroupBy1}", "{Table.Field}"
    SortDirection direction = SortDirection::Ascending;
    bool repeatHeader = true;
    bool keepTogether = true;
    ReportGroup::Order order = ReportGroup::Order::None;
    QString orderBy;            //!< summary that orders the groups, or empty
    int topN = 40;
    bool discardOthers = false;
    bool hierarchical = false;
    QString instanceField, parentField;
    int indent = 0;

    bool operator==(const GroupOptions &) const = default;
};

//! The report print engine: a session holding open print jobs.
//!
//! Every job is an independent copy of a report file's model; setters change
//! that copy only and a report file is never written. Calls never throw:
//! they fail by returning false, -1 from the counts, 0 from openJob() and
//! sectionCode(), or an empty optional, and leave a code and a text on the
//! job (errorCode(), errorText()). Failures of openJob() and of calls made
//! while the engine is closed are kept on job 0. An unknown job number is a
//! failure; errorCode() of such a number answers UnknownJob (EngineNotOpen
//! while the engine is closed).
class PrintEngine
{
public:
    PrintEngine();
    ~PrintEngine();

    // --- Session
    //! Opens the engine; opening an open engine is fine and changes nothing.
    bool openEngine();
    //! Closes every job and the engine; true also when it was not open.
    bool closeEngine();
    bool isOpen() const { return m_open; }
    //! The engine's or library's version; nothing while the engine is closed.
    std::optional<Version> versionOf(Component which);

    // --- Jobs
    //! Opens a job on a copy of the report at \a path: a number > 0, or 0 on
    //! failure with the error on job 0 (CannotOpenReport and the loader's message).
    int openJob(const QString &path);
    //! Closes a job (cancelling it first when not started or running).
    bool closeJob(int job);
    //! Never fails: None for an unknown job. Fills \a info when given.
    JobStatus jobStatus(int job, JobInfo *info = nullptr) const;
    //! Cancels a job that is not started or running; never a failure to report.
    bool cancelJob(int job);
    //! The numbers of the open jobs, ascending.
    QList<int> jobs() const { return m_jobs.keys(); }

    // --- Errors (never fail)
    int errorCode(int job) const;
    QString errorText(int job) const;

    // --- Formulas. Names may be given as "Name", "@Name" or "{@Name}" and
    // compare without regard to case. Texts are handed out with CR LF line ends.
    //! The formula's text; FormulaNotFound (510) when the report has no such formula.
    std::optional<QString> formula(int job, const QString &name);
    //! Replaces an existing formula's text; FormulaNotFound when there is none.
    bool setFormula(int job, const QString &name, const QString &text);
    std::optional<QString> selectionFormula(int job);
    bool setSelectionFormula(int job, const QString &text);
    std::optional<QString> groupSelectionFormula(int job);
    bool setGroupSelectionFormula(int job, const QString &text);

    // --- Saved data. "No saved data" is an answer, not a failure.
    std::optional<bool> hasSavedData(int job);
    //! Drops the job's saved data (fine when there is none).
    bool discardSavedData(int job);

    // --- Structure. Counts answer -1 on failure.
    int sectionCount(int job);
    //! Areas: sections grouped by area type and, for group areas, group number.
    int areaCount(int job);
    int groupCount(int job);
    int tableCount(int job);
    int formulaCount(int job);
    int parameterCount(int job);
    int graphCount(int job);
    //! Code of the section at \a index (0-based, print order); 0 on failure.
    int sectionCode(int job, int index);
    //! Format of the section with \a code.
    std::optional<SectionFormat> sectionFormat(int job, int code);
    bool setSectionFormat(int job, int code, const SectionFormat &format);
    //! Format of the area that the section \a code lies in (held by the area's first section).
    std::optional<SectionFormat> areaFormat(int job, int code);
    bool setAreaFormat(int job, int code, const SectionFormat &format);

    // --- Groups and sorting
    std::optional<GroupOptions> groupOptions(int job, int groupNo);
    bool setGroupOptions(int job, int groupNo, const GroupOptions &options);
    //! Sets what a group is on; \a code is a section code of the group's header
    //! or footer area (e.g. 5000 + groupNo).
    bool setGroupCondition(int job, int code, const QString &field, int condition, SortDirection direction);

    int sortFieldCount(int job);
    std::optional<SortField> sortField(int job, int index);
    //! Replaces the sort field at \a index, or adds one when \a index is the count.
    bool setSortField(int job, int index, const QString &field, SortDirection direction);
    bool deleteSortField(int job, int index);

    int groupSortFieldCount(int job);
    std::optional<SortField> groupSortField(int job, int index);
    bool setGroupSortField(int job, int index, const QString &field, SortDirection direction);
    bool deleteGroupSortField(int job, int index);

    //! The job's report model (for reading), or null for an unknown job.
    const ReportDefinition *report(int job) const;

    static Version version(Component which);

private:
    struct Job
    {
        ReportDefinition report;
        JobStatus status = JobStatus::NotStarted;
        JobInfo info;
        int errorCode = NoError;
        QString errorText;
    };
    struct Error
    {
        int code = NoError;
        QString text;
    };

    Job *find(int job);
    void missing(int job);
    void fail(int job, int code, const QString &text);
    int firstSectionOfArea(const ReportDefinition &report, int code) const;
    int sortCount(int job, bool group);
    std::optional<SortField> sortAt(int job, int index, bool group);
    bool setSortAt(int job, int index, const QString &field, SortDirection direction, bool group);
    bool deleteSortAt(int job, int index, bool group);
    int count(int job, int (*counter)(const ReportDefinition &));

    bool m_open = false;
    int m_nextJob = 1;
    QMap<int, Job> m_jobs;
    Error m_jobZero;
};

} // namespace qv::pe

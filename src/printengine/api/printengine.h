#pragma once

#include "printengine/api/exportoptions.h"
#include "printengine/api/previewfactory.h"
#include "printengine/formula/formulaprogram.h"
#include "printengine/job/printjob.h"
#include "printengine/model/reportdefinition.h"
#include "printengine/model/reportlimits.h"

#include <QList>
#include <QString>

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

QT_BEGIN_NAMESPACE
class QThread;
QT_END_NAMESPACE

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
    NoSuchGraph = 506,       //!< no graph at that position of the section (also the end of counting by probing)
    FormulaNotFound = 510,   //!< the named formula does not exist
    ParameterNotFound = 511, //!< no parameter of that name and report name
    JobInProgress = 512,     //!< a call that changes a job (its report, its output) while it runs
    JobStarted = 507,        //!< startJob() of a job that runs or ran already (or was cancelled first)
    NoOutput = 508,          //!< startJob() of a job with no output destination (see exportTo())
    CannotStartJob = 509,    //!< the job's run could not be set up (its output, its worker thread)
    DatabaseError = 520,     //!< testTableConnectivity(): the database's error text is on the job
    // 520..523 are also what a failed run leaves on its job (RunErrorCode in job/reportrunner.h).
    // 530..535: formula checks (FormulaErrorCode in formulaerror.h): syntax,
    // unknown name, type, recursion, nesting too deep, evaluation.
};

//! A parameter value as it crosses the engine: the value type and the value,
//! a QVariant holding double (number, currency), bool, QDate, QDateTime, QTime
//! or QString. A null QVariant is the null value.
//!
//! Values handed to the engine are converted to the parameter's value type;
//! text is accepted in ISO form ("2024-07-01", "13:30:00",
//! "2024-07-01T13:30:00") and in the value text form below, and a value that
//! does not convert is refused (InvalidValue). Values handed out carry the
//! parameter's type.
struct TypedValue
{
    using Type = ReportParameter::ValueType;
    Type type = Type::String;
    QVariant value;

    //! The value text: numbers in general format with at most 15 significant
    //! digits ("2.5"); boolean "1" or "0"; dates and times as comma-separated
    //! numbers with a leading 0 below 10 ("2000,07,05", "2000,07,05,13,04,00",
    //! "13,04,00"); strings as they are.
    QString text() const;
    //! Reads a value text back: numbers as floating point, boolean true when it
    //! starts with "1", dates and times from 3, 6 or 3 comma-separated integers
    //! (missing ones 0). Lenient, as the stored setup needs; never fails.
    static TypedValue fromText(Type type, const QString &text);
    //! \a value converted to \a type, or nothing when it does not convert.
    static std::optional<TypedValue> converted(Type type, const QVariant &value);

    bool operator==(const TypedValue &) const = default;
};

//! Range information of a current range: the sum of these flags.
enum RangeInfo : int { IncludeUpperBound = 1, IncludeLowerBound = 2, NoUpperBound = 4, NoLowerBound = 8 };

//! A parameter's field information.
struct ParameterFieldInfo
{
    QString name;
    QString prompt;
    QString reportName;                     //!< empty for the main report
    TypedValue::Type type = TypedValue::Type::String;
    std::optional<TypedValue> defaultValue; //!< set when the report gives one
    std::optional<TypedValue> currentValue; //!< the first current value, when there is one
    bool needsCurrentValue = true;
    bool limited = false;
    double minimum = 0, maximum = 0;        //!< value limits (text length for strings) when limited
    QString editMask;
    bool hidden = false;
};

//! A parameter's value information.
struct ParameterValueInfo
{
    ReportParameter::ValueKind kind = ReportParameter::ValueKind::Discrete; //!< 1 discrete only; others take ranges
    bool allowsNull = false;
    bool allowsEditing = true;
    bool allowsMultiple = false;
    bool partOfGroup = false;
    int groupNumber = 0;
    bool mutuallyExclusiveGroup = false;

    bool operator==(const ParameterValueInfo &) const = default;
};

//! A parameter's pick-list options.
struct PickListOptions
{
    bool showDescriptionsOnly = false;
    ReportParameter::PickListSort sort = ReportParameter::PickListSort::None;
    bool sortOnDescriptions = false;

    bool operator==(const PickListOptions &) const = default;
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

//! A group's options (the whole record is read and written at once). Their
//! limits are those of report files (limits::groupText, groupCondition,
//! topN, groupIndent).
struct GroupOptions
{
    static constexpr int maxTextLength = int(limits::groupText.max); //!< field, orderBy, instanceField and parentField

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

//! A graph's type and subtype. Types: 0 bar, 1 line, 2 area, 3 pie,
//! 4 doughnut, 5 3D riser, 6 3D surface, 345 XY scatter, 8 radar, 9 bubble,
//! 10 stock; the subtype must be one of graphSubtypes(type).
struct GraphTypeInfo
{
    int type = 0;
    int subtype = 0;

    bool operator==(const GraphTypeInfo &) const = default;
};

//! A graph's thirteen option values, declared in their record order, each
//! within its limits::graphOptions. -1 (no choice made) is accepted for every
//! value and kept as it is, though report files cannot hold it.
struct GraphOptions
{
    int blackAndWhite = 0;    //!< 0 colour, 1 black and white
    int showLegend = 1;       //!< 1 shown, 0 hidden
    int legendPosition = 0;   //!< 0 upper right, 1 bottom center, 2 top center, 3 on right, 4 on left, 5 custom
    int pieSize = 32;         //!< 64 minimum, 48 small, 32 medium, 16 large, 0 maximum
    int detachedPieSlice = 0; //!< 0 none, 1 smallest, 2 largest
    int barSize = 2;          //!< 0 minimum .. 4 maximum
    int verticalBars = 1;     //!< 1 vertical, 0 horizontal
    int markerSize = 2;       //!< 0 .. 4
    int markerShape = 1;      //!< 1 rectangular, 4 circular, 5 diamond, 8 triangular
    int dataPoints = 0;       //!< 0 none, 1 labels, 2 values
    int dataValueFormat = 0;  //!< 0 "7", 1 "7.3", 2 "7.34", 3 "$7", 4 "$7.34", 5 "7%", 6 "7.3%", 7 "7.34%"
    int viewingAngle = 1;     //!< 1 .. 16 (1 standard)
    int legendLayout = 0;     //!< 0 use percentage, 1 use amount, 2 custom

    //! The values in record order, and back.
    std::array<int, 13> values() const;
    static GraphOptions fromValues(const std::array<int, 13> &values);
    //! The largest value each option takes, in record order.
    static const std::array<int, 13> &maxima();

    bool operator==(const GraphOptions &) const = default;
};

//! A graph's axes: grid lines of the group axis and the three value axes.
struct GraphAxisInfo
{
    int groupGridLines = 0; //!< 0 none, 1 minor, 2 major, 3 both
    GraphAxis y, y2, series;

    bool operator==(const GraphAxisInfo &) const = default;
};

//! Graph text types, as the text calls number them.
enum GraphTextType : int {
    GraphTitle = 0, GraphSubtitle, GraphFootnote, GraphSeriesTitle, GraphGroupsTitle, GraphXAxisTitle,
    GraphYAxisTitle, GraphZAxisTitle
};
//! Graph font types, as the font calls number them (3 and 4 differ from the text types).
enum GraphFontType : int {
    TitleFont = 0, SubtitleFont, FootnoteFont, GroupsTitleFont, DataTitleFont, LegendFont, GroupLabelsFont,
    DataLabelsFont
};

//! A job's formulas compiled for a run: the program, and the numbers (in
//! the program) of the compiled report formulas (by name, lower case), of the
//! two selection formulas and of what the groups and sort fields are on, in
//! the report's order.
struct CompiledFormulas
{
    std::unique_ptr<FormulaProgram> program;
    QHash<QString, int> formulas;
    int recordSelection = -1;
    int groupSelection = -1;
    QList<int> groups;          //!< each group's field
    QList<int> sortFields;      //!< the detail sort fields
    QList<int> groupSortFields; //!< the summaries that order groups
};

//! The report print engine: a session holding open print jobs.
//!
//! Every job is an independent copy of a report file's model (a PrintJob,
//! owned by the engine); setters change that copy only and a report file is
//! never written. Calls never throw:
//! they fail by returning false, -1 from the counts, 0 from openJob() and
//! sectionCode(), or an empty optional, and leave a code and a text on the
//! job (errorCode(), errorText()). Failures of openJob() and of calls made
//! while the engine is closed are kept on job 0. An unknown job number is a
//! failure; errorCode() of such a number answers UnknownJob (EngineNotOpen
//! while the engine is closed).
//!
//! The engine is used from the thread that opens it, except jobStatus(),
//! cancelJob() and jobs(), which any thread may call at any time: a job's
//! status, counters and cancel are safe across threads, and so is looking a
//! job up by number while that thread opens and closes jobs. A running job
//! reads its own copy of the report; the calls that would change its report
//! or its output fail with JobInProgress until it ends or is cancelled.
class PrintEngine
{
public:
    PrintEngine();
    ~PrintEngine();

    // --- Session
    //! Opens the engine; opening an open engine is fine and changes nothing.
    bool openEngine();
    //! Closes every job and the engine (cancelling running jobs and waiting
    //! for their runs to end); true also when it was not open.
    bool closeEngine();
    bool isOpen() const { return m_open.load(); }
    //! The engine's or library's version; nothing while the engine is closed.
    std::optional<Version> versionOf(Component which);

    // --- Jobs
    //! Opens a job on a copy of the report at \a path: a number > 0, or 0 on
    //! failure with the error on job 0 (CannotOpenReport and the loader's message).
    int openJob(const QString &path);
    //! Closes a job (cancelling it first when not started or running, then
    //! waiting for its run to end).
    bool closeJob(int job);
    //! Never fails: None for an unknown job. Fills \a info when given. Any thread.
    JobStatus jobStatus(int job, JobInfo *info = nullptr) const;
    //! Cancels a job that is not started or running; never a failure to
    //! report. Any thread.
    bool cancelJob(int job);
    //! The numbers of the open jobs, ascending. Any thread.
    QList<int> jobs() const;
    //! Hands the job over to a worker thread of its own that runs it to its
    //! output, and returns: the job is then in progress (jobStatus()), and ends
    //! completed, failed (with the run's error code and text on the job) or
    //! cancelled. JobStarted for a job that runs or ran already or was
    //! cancelled, NoOutput for a job without an output destination.
    bool startJob(int job);

    // --- Export
    //! Sets the job's export options without asking anyone: the format and
    //! the file. InvalidValue for an empty path, a path that is a folder, or a
    //! file whose folder does not exist.
    bool setExportOptions(int job, const ExportOptions &options);
    //! The options setExportOptions() or exportTo() gave the job; nothing
    //! (and no error) when none were given, nothing with the error for an unknown job.
    std::optional<ExportOptions> exportOptions(int job);
    //! Makes \a options the job's output: the run that startJob() starts
    //! writes that file. Checked as setExportOptions() checks them.
    bool exportTo(int job, const ExportOptions &options);
    //! The worker threads' stack size, in bytes.
    static constexpr unsigned runStackSize = 8u * 1024 * 1024;

    // --- Preview
    //! The windows' way of showing a job on screen; the engine owns it from
    //! here on. Null takes it away: a job then has no preview (as on the
    //! command line).
    void setPreviewFactory(std::unique_ptr<PreviewFactory> factory);
    PreviewFactory *previewFactory() const { return m_previewFactory.get(); }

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

    // --- Formula checks. False with a formula error code (530..535) and a
    // text naming the problem and its position left on the job.
    //! Checks the formula \a name and the formulas it refers to
    //! (FormulaNotFound when the report has no such formula).
    bool checkFormula(int job, const QString &name);
    //! Checks the formulas \a names (every formula of the report when empty)
    //! together, as one run holds them: each is parsed once and references
    //! are resolved once, formulas referring to each other in a cycle are
    //! named once, and a variable declared with two types in two formulas is
    //! refused. One entry per formula, in order, error code 0 when it is fine
    //! (FormulaNotFound for a name the report lacks); nothing for no job.
    std::vector<FormulaCheck> checkFormulas(int job, const QStringList &names = {});
    //! Checks the record selection formula: it must give a boolean; an empty one is fine.
    bool checkSelectionFormula(int job);
    //! Checks the group selection formula likewise.
    bool checkGroupSelectionFormula(int job);
    //! The job's formulas compiled once for a run: the formulas the report's
    //! objects, groups and sort fields use (with those they refer to), the
    //! record selection, the group selection, and the groups' and sort
    //! fields' texts. Further formulas can be compiled through the program.
    //! Null with the first error left on the job.
    std::unique_ptr<CompiledFormulas> compileFormulas(int job);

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

    // --- Tables, by index from 0 (IndexOutOfRange beyond the count).
    std::optional<TableLocation> tableLocation(int job, int table);
    //! Sets where a table's rows come from. A relative file path is taken
    //! against the report's folder. InvalidValue for a location without a file
    //! (or without driver and database), or without exactly one of table and query.
    bool setTableLocation(int job, int table, const TableLocation &location);
    std::optional<TableLogon> tableLogon(int job, int table);
    //! With \a propagate every table of the job gets the logon information.
    bool setTableLogon(int job, int table, const TableLogon &logon, bool propagate = false);
    std::optional<TableSession> tableSession(int job, int table);
    bool setTableSession(int job, int table, const TableSession &session, bool propagate = false);
    //! Opens the table's database (TableConnection) and checks that its table
    //! or query is there. False with DatabaseError and the database's text on
    //! the job when not; never more than a failed answer.
    bool testTableConnectivity(int job, int table);

    // --- Parameters. A parameter is named by its name and report name (empty
    // for the main report), both compared without regard to case;
    // ParameterNotFound when there is none.
    std::optional<ParameterFieldInfo> parameterField(int job, int index);
    std::optional<ParameterFieldInfo> parameterField(int job, const QString &name, const QString &reportName = {});
    std::optional<ParameterValueInfo> parameterValueInfo(int job, const QString &name, const QString &reportName = {});
    bool setParameterValueInfo(int job, const QString &name, const QString &reportName, const ParameterValueInfo &info);
    std::optional<PickListOptions> parameterPickList(int job, const QString &name, const QString &reportName = {});
    bool setParameterPickList(int job, const QString &name, const QString &reportName, const PickListOptions &options);
    //! Default (pick-list) values: -1 on failure.
    int parameterDefaultValueCount(int job, const QString &name, const QString &reportName = {});
    std::optional<TypedValue> parameterDefaultValue(int job, const QString &name, const QString &reportName, int index);
    std::optional<QString> parameterValueDescription(int job, const QString &name, const QString &reportName, int index);
    bool addParameterDefaultValue(int job, const QString &name, const QString &reportName, const TypedValue &value,
                                  const QString &description = {});
    bool deleteParameterDefaultValue(int job, const QString &name, const QString &reportName, int index);
    //! Clears the current values and ranges (the parameter then has none).
    bool clearParameterCurrentValues(int job, const QString &name, const QString &reportName = {});
    //! Adds a current value. InvalidValue when the value does not convert to the
    //! parameter's type, lies outside its limits, is null where null is not
    //! allowed, the parameter takes ranges only, or it holds a value or range
    //! already and does not allow multiple values.
    bool addParameterCurrentValue(int job, const QString &name, const QString &reportName, const TypedValue &value);
    //! Adds a current range; \a rangeInfo is a sum of RangeInfo flags, and a
    //! bound flagged missing is not read. InvalidValue as for values, and for a
    //! parameter that takes discrete values only.
    bool addParameterCurrentRange(int job, const QString &name, const QString &reportName, const TypedValue &start,
                                  const TypedValue &end, int rangeInfo);

    // --- Graphs, addressed by the code of the section they lie in and their
    // position among that section's graphs (from 0). No graph there is a
    // failure: NoSuchSection for a code the report does not have, NoSuchGraph
    // for a position past the section's graphs. Counting a section's graphs
    // probes graphType() at positions 0, 1, ... until it fails; that failure
    // is the expected end of the count, not an error to report.
    static constexpr int maxGraphTextLength = int(limits::graphText.max);
    static constexpr int maxGraphFontFace = int(limits::fontFace.max);

    std::optional<GraphTypeInfo> graphType(int job, int code, int position);
    //! InvalidValue for a type not in the list or a subtype not of that type.
    bool setGraphType(int job, int code, int position, const GraphTypeInfo &info);
    std::optional<GraphOptions> graphOptions(int job, int code, int position);
    //! InvalidValue for a value outside its option's limits (-1 is fine).
    bool setGraphOptions(int job, int code, int position, const GraphOptions &options);
    std::optional<GraphAxisInfo> graphAxes(int job, int code, int position);
    //! InvalidValue for grid lines, a number format or divisions outside
    //! their limits, or a minimum or maximum that is not finite. A run's own
    //! values are kept as given: -1 grid lines or number format (the
    //! default), divisions of 0 or fewer (automatic division).
    bool setGraphAxes(int job, int code, int position, const GraphAxisInfo &axes);
    //! The text of \a textType (GraphTextType); empty when the graph has none.
    //! InvalidValue for a type outside 0..7.
    std::optional<QString> graphText(int job, int code, int position, int textType);
    //! Empty texts are written too. InvalidValue beyond maxGraphTextLength.
    bool setGraphText(int job, int code, int position, int textType, const QString &text);
    //! The font of \a fontType (GraphFontType). InvalidValue for a type outside 0..7.
    std::optional<GraphFont> graphFont(int job, int code, int position, int fontType);
    //! A record of zeros is accepted (an unset font: point size 0). InvalidValue
    //! for a face, point size, weight, colour, pitch, character set or twips
    //! outside their limits.
    bool setGraphFont(int job, int code, int position, int fontType, const GraphFont &font);

    //! The job's report model (for reading), or null for an unknown job.
    const ReportDefinition *report(int job) const;

    static Version version(Component which);

private:
    struct Error
    {
        int code = NoError;
        QString text;
    };

    //! The open job \a job, or null; the opening thread's lookup.
    PrintJob *find(int job);
    const PrintJob *find(int job) const;
    void missing(int job);
    void failJobZero(int code, const QString &text);
    void fail(int job, int code, const QString &text);
    int firstSectionOfArea(const ReportDefinition &report, int code) const;
    int sortCount(int job, bool group);
    std::optional<SortField> sortAt(int job, int index, bool group);
    bool setSortAt(int job, int index, const QString &field, SortDirection direction, bool group);
    bool deleteSortAt(int job, int index, bool group);
    int count(int job, int (*counter)(const ReportDefinition &));
    ReportTable *tableAt(int job, int table);
    //! Sets one record of a table, or of every table of the job with \a propagate.
    template<typename Record>
    bool setTableRecord(int job, int table, Record ReportTable::*member, const Record &value, bool propagate);
    ReportParameter *parameterNamed(int job, const QString &name, const QString &reportName);
    std::optional<QVariant> checkedValue(int job, const ReportParameter &p, const TypedValue &value);
    bool roomForCurrent(int job, const ReportParameter &p);
    ReportGraph *graphAt(int job, int code, int position);
    bool graphKind(int job, int kind, const char *what);
    //! Whether \a limit holds \a value for a run (its runValue too, with
    //! \a forRun); else InvalidValue and "\a where: the limit's phrase" on the job.
    bool within(int job, const Limit &limit, qint64 value, const QString &where, bool forRun = false);
    bool checkSelection(int job, bool group);
    bool checkExportOptions(int job, const ExportOptions &options);
    //! False with JobInProgress on the job while it runs; the calls that
    //! change a job's report or output ask it first.
    bool changeable(int job);
    //! Waits for the run of \a job to end and forgets its thread (the opening thread's).
    void joinRun(int job);

    std::atomic<bool> m_open = false;
    int m_nextJob = 1;
    //! Guards m_jobs against lookups from other threads while the opening
    //! thread adds or removes a job (its own lookups need no lock), and m_jobZero.
    mutable std::mutex m_mutex;
    std::map<int, std::unique_ptr<PrintJob>> m_jobs;
    Error m_jobZero;
    std::unique_ptr<PreviewFactory> m_previewFactory;
    //! What the opening thread keeps for a job besides the PrintJob: its
    //! export options, its output and the worker thread that runs it.
    struct JobOutput
    {
        std::optional<ExportOptions> exportOptions;
        std::optional<ExportOptions> output;
        std::unique_ptr<QThread> worker;
    };
    std::map<int, JobOutput> m_outputs;
};

} // namespace qv::pe

/*
 * Keeps a session of print jobs in a map from job number to Job, where each Job holds its own copy
 * of a loaded report model plus a status, progress counters and its last error. Almost every job
 * call starts with QV_JOB_OR, which looks the number up and, on a miss, returns that call's
 * failure value; while the engine is closed it also records EngineNotOpen on job 0. Later failures
 * go through fail(), which writes to the job or, for an unknown number, to m_jobZero. openEngine()
 * must come before openJob(), and closeEngine() drops every job.
 */
#include "printengine/printengine.h"

#include "printengine/reportloader.h"

namespace qv::pe {

namespace {

// Job numbers run from 1 up to maxJobNumber and then wrap. Because openJob() refuses a new job
// once this many are open, its search for a free number always ends.
constexpr Version engineVersion{1, 0};
constexpr Version libraryVersion{1, 0};
constexpr int maxJobNumber = 32767; // job numbers are 16-bit

//! "Name" from "Name", "@Name" or "{@Name}".
QString formulaName(const QString &name)
{
    // Trimming happens both before and after the marker is cut, so " {@ Total } " gives "Total":
    // the trimmed text has 10 characters, and mid(2, 7) skips "{@" and the closing brace.
    QString n = name.trimmed();
    if (n.startsWith(QLatin1String("{@")) && n.endsWith(QLatin1Char('}')))
        return n.mid(2, n.size() - 3).trimmed();
    if (n.startsWith(QLatin1Char('@')))
        return n.mid(1).trimmed();
    return n;
}

//! The key that tells areas apart: area type, and the group number in group areas.
int areaKey(int code)
{
    // For example, an area value of 5 with group number 2 gives 5002. Sections of a non-group area
    // all share area * 1000, so they count as one area whatever group number their code holds.
    const int area = areaOfCode(code);
    const bool groupArea = area == int(Area::GroupHeader) || area == int(Area::GroupFooter);
    return area * 1000 + (groupArea ? groupNoOfCode(code) : 0);
}

// Only members that hold a value overwrite the section. A format with just visible set changes
// visibility and leaves the other five flags as they were.
void apply(ReportSection &section, const SectionFormat &f)
{
    if (f.visible) section.visible = *f.visible;
    if (f.showArea) section.showArea = *f.showArea;
    if (f.newPageBefore) section.newPageBefore = *f.newPageBefore;
    if (f.newPageAfter) section.newPageAfter = *f.newPageAfter;
    if (f.keepTogether) section.keepTogether = *f.keepTogether;
    if (f.suppressBlank) section.suppressBlank = *f.suppressBlank;
}

// Every member is filled here, so passing a read format straight back to apply() rewrites all six
// flags with their current values.
SectionFormat formatOf(const ReportSection &s)
{
    return SectionFormat{s.visible, s.showArea, s.newPageBefore, s.newPageAfter, s.keepTogether, s.suppressBlank};
}

} // namespace

QString Version::text() const
{
    // The minor number is padded to two digits, so {1, 0} gives "1.00" and {1, 12} gives "1.12".
    return QStringLiteral("%1.%2").arg(majorNumber).arg(minorNumber, 2, 10, QLatin1Char('0'));
}

PrintEngine::PrintEngine() = default;
PrintEngine::~PrintEngine() = default;

Version PrintEngine::version(Component which)
{
    // Any selector other than Engine, Library included, answers the library version.
    return which == Component::Engine ? engineVersion : libraryVersion;
}

// ---------------------------------------------------------------- session

bool PrintEngine::openEngine()
{
    // Opening again keeps the open jobs, the job-number counter and the error on job 0.
    m_open = true;
    return true;
}

bool PrintEngine::closeEngine()
{
    // m_nextJob and m_jobZero survive, so after a reopen the numbering goes on from where it
    // stopped and job 0 still reports its last failure.
    m_jobs.clear();
    m_open = false;
    return true;
}

std::optional<Version> PrintEngine::versionOf(Component which)
{
    // Unlike the static version(), this call fails while the engine is closed.
    if (!m_open) {
        fail(0, EngineNotOpen, QStringLiteral("The print engine is not open"));
        return std::nullopt;
    }
    return version(which);
}

// ---------------------------------------------------------------- jobs and errors

PrintEngine::Job *PrintEngine::find(int job)
{
    // The pointer points into m_jobs, so it must not be kept across closeJob(), which removes the
    // entry.
    auto it = m_jobs.find(job);
    return it == m_jobs.end() ? nullptr : &it.value();
}

void PrintEngine::missing(int job)
{
    // errorCode() of an unknown number already answers UnknownJob; job 0 keeps
    // its own error unless the engine is closed.
    if (!m_open)
        fail(0, EngineNotOpen, QStringLiteral("The print engine is not open"));
    (void)job;
}

// Job numbers start at 1, so job 0 is never a key and its failures, like those of any unknown
// number, land in m_jobZero.
void PrintEngine::fail(int job, int code, const QString &text)
{
    auto it = m_jobs.find(job);
    if (it == m_jobs.end()) {
        m_jobZero = Error{code, text};
        return;
    }
    it->errorCode = code;
    it->errorText = text;
}

// A job's code stays at its last failure, because only fail() writes it and no successful call
// clears it. Job 0 answers its stored error even while the engine is closed.
int PrintEngine::errorCode(int job) const
{
    if (job == 0)
        return m_jobZero.code;
    if (auto it = m_jobs.constFind(job); it != m_jobs.cend())
        return it->errorCode;
    // An unknown number has no stored error, so the answer is computed: after closeEngine()
    // cleared the map, errorCode(3) gives EngineNotOpen, while an open engine gives UnknownJob.
    return m_open ? int(UnknownJob) : int(EngineNotOpen);
}

QString PrintEngine::errorText(int job) const
{
    if (job == 0)
        return m_jobZero.text;
    if (auto it = m_jobs.constFind(job); it != m_jobs.cend())
        return it->errorText;
    return m_open ? QStringLiteral("No print job %1").arg(job) : QStringLiteral("The print engine is not open");
}

int PrintEngine::openJob(const QString &path)
{
    if (!m_open) {
        fail(0, EngineNotOpen, QStringLiteral("The print engine is not open"));
        return 0;
    }
    LoadError error;
    // An empty path never reaches the loader; it gets its own message at the next step.
    std::optional<ReportDefinition> report = path.isEmpty() ? std::nullopt : loadReport(path, &error);
    if (!report) {
        fail(0, CannotOpenReport, path.isEmpty() ? QStringLiteral("No report file given") : error.text());
        return 0;
    }
    // This capacity check comes after loading, so a full engine still reads the file before it
    // refuses the job.
    if (m_jobs.size() >= maxJobNumber) {
        fail(0, CannotOpenReport, QStringLiteral("Too many print jobs are open"));
        return 0;
    }
    // The search starts at m_nextJob and wraps from 32767 to 1. For example, with m_nextJob at
    // 32767 and that number taken, it tries 1; if 1 is free, the job gets 1 and m_nextJob becomes
    // 2.
    int number = m_nextJob;
    while (m_jobs.contains(number))
        number = number % maxJobNumber + 1;
    // The counter moves past the number just given, so a freshly closed number is not handed out
    // again until the counter comes round to it.
    m_nextJob = number % maxJobNumber + 1;
    // A new job starts as NotStarted, with zero counters and NoError.
    Job job;
    job.report = std::move(*report);
    m_jobs.insert(number, std::move(job));
    return number;
}

bool PrintEngine::closeJob(int job)
{
    if (!find(job)) {
        missing(job);
        return false;
    }
    // The job is cancelled before it is removed, so the status change happens while the entry
    // still exists.
    cancelJob(job);
    m_jobs.remove(job);
    return true;
}

// This const lookup records no failure: an unknown number answers None and, when info is given,
// resets it to all zeros.
JobStatus PrintEngine::jobStatus(int job, JobInfo *info) const
{
    auto it = m_jobs.constFind(job);
    if (it == m_jobs.cend()) {
        if (info)
            *info = JobInfo();
        return JobStatus::None;
    }
    if (info)
        *info = it->info;
    return it->status;
}

bool PrintEngine::cancelJob(int job)
{
    Job *j = find(job);
    if (!j) {
        missing(job);
        return false;
    }
    // Completed, Failed, Halted and already Cancelled jobs keep their status, and the call still
    // returns true for them.
    if (j->status == JobStatus::NotStarted || j->status == JobStatus::InProgress)
        j->status = JobStatus::Cancelled;
    return true;
}

const ReportDefinition *PrintEngine::report(int job) const
{
    // The pointer stays valid only while the job stays open.
    auto it = m_jobs.constFind(job);
    return it == m_jobs.cend() ? nullptr : &it->report;
}

// The common start of a job call: the job, or a failure recorded and \a failed returned.
#define QV_JOB_OR(failed)                                                          \
    Job *j = find(job);                                                            \
    if (!j) {                                                                      \
        missing(job);                                                              \
        return failed;                                                             \
    }

// ---------------------------------------------------------------- formulas

std::optional<QString> PrintEngine::formula(int job, const QString &name)
{
    // Each QV_JOB_OR use declares j and returns the value in parentheses for an unknown job, so a
    // failure on a missing job touches no job's error.
    QV_JOB_OR(std::nullopt)
    const ReportFormula *f = j->report.formula(formulaName(name));
    if (!f) {
        // The message quotes the name as the caller wrote it, braces included, while the lookup
        // uses the stripped name.
        fail(job, FormulaNotFound, QStringLiteral("The formula %1 does not exist").arg(name));
        return std::nullopt;
    }
    return withCrLf(f->text);
}

bool PrintEngine::setFormula(int job, const QString &name, const QString &text)
{
    QV_JOB_OR(false)
    const int i = j->report.formulaIndex(formulaName(name));
    // setFormula only replaces the text of an existing formula; an unknown name fails rather than
    // adding one.
    if (i < 0) {
        fail(job, FormulaNotFound, QStringLiteral("The formula %1 does not exist").arg(name));
        return false;
    }
    // The stored text goes through the same withCrLf() conversion as the read path.
    j->report.formulas[i].text = withCrLf(text);
    return true;
}

std::optional<QString> PrintEngine::selectionFormula(int job)
{
    QV_JOB_OR(std::nullopt)
    return withCrLf(j->report.recordSelection);
}

bool PrintEngine::setSelectionFormula(int job, const QString &text)
{
    QV_JOB_OR(false)
    j->report.recordSelection = withCrLf(text);
    return true;
}

std::optional<QString> PrintEngine::groupSelectionFormula(int job)
{
    QV_JOB_OR(std::nullopt)
    return withCrLf(j->report.groupSelection);
}

bool PrintEngine::setGroupSelectionFormula(int job, const QString &text)
{
    QV_JOB_OR(false)
    j->report.groupSelection = withCrLf(text);
    return true;
}

// ---------------------------------------------------------------- saved data

std::optional<bool> PrintEngine::hasSavedData(int job)
{
    QV_JOB_OR(std::nullopt)
    return j->report.hasSavedData();
}

bool PrintEngine::discardSavedData(int job)
{
    // Clearing saved data that is already empty still succeeds.
    QV_JOB_OR(false)
    j->report.savedData.clear();
    return true;
}

// ---------------------------------------------------------------- structure

int PrintEngine::count(int job, int (*counter)(const ReportDefinition &))
{
    QV_JOB_OR(-1)
    return counter(j->report);
}

int PrintEngine::sectionCount(int job)
{
    // The lambdas capture nothing, so they convert to the plain function pointer that count()
    // takes.
    return count(job, [](const ReportDefinition &r) { return int(r.sections.size()); });
}

int PrintEngine::areaCount(int job)
{
    return count(job, [](const ReportDefinition &r) {
        // Keys are collected without repeats. For example, two detail sections plus one header
        // section each for groups 1 and 2 give three distinct keys, so three areas.
        QList<int> keys;
        for (const ReportSection &s : r.sections)
            if (!keys.contains(areaKey(s.code)))
                keys << areaKey(s.code);
        return int(keys.size());
    });
}

int PrintEngine::groupCount(int job)
{
    return count(job, [](const ReportDefinition &r) { return int(r.groups.size()); });
}

int PrintEngine::tableCount(int job)
{
    return count(job, [](const ReportDefinition &r) { return int(r.tables.size()); });
}

int PrintEngine::formulaCount(int job)
{
    return count(job, [](const ReportDefinition &r) { return int(r.formulas.size()); });
}

int PrintEngine::parameterCount(int job)
{
    return count(job, [](const ReportDefinition &r) { return int(r.parameters.size()); });
}

int PrintEngine::graphCount(int job)
{
    return count(job, [](const ReportDefinition &r) { return int(r.graphs.size()); });
}

int PrintEngine::sectionCode(int job, int index)
{
    QV_JOB_OR(0)
    if (index < 0 || index >= j->report.sections.size()) {
        // The index is 0-based in section-list order, and the message gives the valid count.
        fail(job, IndexOutOfRange, QStringLiteral("No section %1; the report has %2").arg(index).arg(j->report.sections.size()));
        return 0;
    }
    return j->report.sections.at(index).code;
}

std::optional<SectionFormat> PrintEngine::sectionFormat(int job, int code)
{
    QV_JOB_OR(std::nullopt)
    const int i = j->report.sectionIndex(code);
    // The code must match a section of the report exactly, unlike the area calls below.
    if (i < 0) {
        fail(job, NoSuchSection, QStringLiteral("The report has no section %1").arg(code));
        return std::nullopt;
    }
    return formatOf(j->report.sections.at(i));
}

bool PrintEngine::setSectionFormat(int job, int code, const SectionFormat &format)
{
    QV_JOB_OR(false)
    const int i = j->report.sectionIndex(code);
    if (i < 0) {
        fail(job, NoSuchSection, QStringLiteral("The report has no section %1").arg(code));
        return false;
    }
    apply(j->report.sections[i], format);
    return true;
}

int PrintEngine::firstSectionOfArea(const ReportDefinition &report, int code) const
{
    // The code given need not belong to an existing section; any code whose area key matches an
    // area's sections finds that area's first section in list order.
    const int key = areaKey(code);
    for (int i = 0; i < report.sections.size(); ++i)
        if (areaKey(report.sections.at(i).code) == key)
            return i;
    return -1;
}

std::optional<SectionFormat> PrintEngine::areaFormat(int job, int code)
{
    QV_JOB_OR(std::nullopt)
    const int i = firstSectionOfArea(j->report, code);
    if (i < 0) {
        fail(job, NoSuchSection, QStringLiteral("The report has no area for section %1").arg(code));
        return std::nullopt;
    }
    return formatOf(j->report.sections.at(i));
}

bool PrintEngine::setAreaFormat(int job, int code, const SectionFormat &format)
{
    QV_JOB_OR(false)
    const int i = firstSectionOfArea(j->report, code);
    if (i < 0) {
        fail(job, NoSuchSection, QStringLiteral("The report has no area for section %1").arg(code));
        return false;
    }
    // Only the area's first section changes; the area's other sections keep their own flags.
    apply(j->report.sections[i], format);
    return true;
}

// ---------------------------------------------------------------- groups

std::optional<GroupOptions> PrintEngine::groupOptions(int job, int groupNo)
{
    QV_JOB_OR(std::nullopt)
    if (groupNo < 0 || groupNo >= j->report.groups.size()) {
        fail(job, IndexOutOfRange, QStringLiteral("No group %1; the report has %2").arg(groupNo).arg(j->report.groups.size()));
        return std::nullopt;
    }
    const ReportGroup &g = j->report.groups.at(groupNo);
    // The group's options are copied member by member into a GroupOptions record.
    GroupOptions o;
    o.condition = g.condition;
    o.field = g.field;
    o.direction = g.direction;
    o.repeatHeader = g.repeatHeader;
    o.keepTogether = g.keepTogether;
    o.order = g.order;
    o.orderBy = g.orderBy;
    o.topN = g.topN;
    o.discardOthers = g.discardOthers;
    o.hierarchical = g.hierarchical;
    o.instanceField = g.instanceField;
    o.parentField = g.parentField;
    o.indent = g.indent;
    return o;
}

bool PrintEngine::setGroupOptions(int job, int groupNo, const GroupOptions &o)
{
    QV_JOB_OR(false)
    if (groupNo < 0 || groupNo >= j->report.groups.size()) {
        fail(job, IndexOutOfRange, QStringLiteral("No group %1; the report has %2").arg(groupNo).arg(j->report.groups.size()));
        return false;
    }
    // Lengths are counted in UTF-16 units by QString::size(). Only the field has to be non-blank;
    // orderBy, instanceField and parentField may be empty.
    const auto tooLong = [](const QString &t) { return t.size() > GroupOptions::maxTextLength; };
    if (o.field.trimmed().isEmpty() || tooLong(o.field) || tooLong(o.orderBy) || tooLong(o.instanceField)
        || tooLong(o.parentField)) {
        fail(job, InvalidValue, QStringLiteral("Group %1: the field must be given and texts hold at most %2 characters")
                                    .arg(groupNo).arg(GroupOptions::maxTextLength));
        return false;
    }
    // Every check runs before anything is copied, so a rejected record leaves the group unchanged.
    // For example, condition 8, a negative topN or an order outside 0..3 is refused.
    if (o.condition < 0 || o.condition > 7 || o.topN < 0 || int(o.order) < 0 || int(o.order) > 3) {
        fail(job, InvalidValue, QStringLiteral("Group %1: condition, order or N out of range").arg(groupNo));
        return false;
    }
    ReportGroup &g = j->report.groups[groupNo];
    g.condition = o.condition;
    g.field = o.field;
    g.direction = o.direction;
    g.repeatHeader = o.repeatHeader;
    g.keepTogether = o.keepTogether;
    g.order = o.order;
    g.orderBy = o.orderBy;
    g.topN = o.topN;
    g.discardOthers = o.discardOthers;
    g.hierarchical = o.hierarchical;
    g.instanceField = o.instanceField;
    g.parentField = o.parentField;
    g.indent = o.indent;
    return true;
}

bool PrintEngine::setGroupCondition(int job, int code, const QString &field, int condition, SortDirection direction)
{
    QV_JOB_OR(false)
    const int area = areaOfCode(code);
    const int groupNo = groupNoOfCode(code);
    // Only codes of a group header or footer area are taken, and the group number they carry must
    // be below the group count.
    if ((area != int(Area::GroupHeader) && area != int(Area::GroupFooter)) || groupNo >= j->report.groups.size()) {
        fail(job, NoSuchSection, QStringLiteral("The report has no group area for section %1").arg(code));
        return false;
    }
    // The current options are read first so that every member other than field, condition and
    // direction keeps its value. The write goes through setGroupOptions(), so a blank field or
    // condition 8 fails there with InvalidValue.
    GroupOptions o = *groupOptions(job, groupNo);
    o.field = field;
    o.condition = condition;
    o.direction = direction;
    return setGroupOptions(job, groupNo, o);
}

// ---------------------------------------------------------------- sorting

int PrintEngine::sortCount(int job, bool group)
{
    QV_JOB_OR(-1)
    return int((group ? j->report.groupSortFields : j->report.sortFields).size());
}

std::optional<SortField> PrintEngine::sortAt(int job, int index, bool group)
{
    QV_JOB_OR(std::nullopt)
    const QList<SortField> &list = group ? j->report.groupSortFields : j->report.sortFields;
    if (index < 0 || index >= list.size()) {
        fail(job, IndexOutOfRange, QStringLiteral("No sort field %1; there are %2").arg(index).arg(list.size()));
        return std::nullopt;
    }
    return list.at(index);
}

bool PrintEngine::setSortAt(int job, int index, const QString &field, SortDirection direction, bool group)
{
    QV_JOB_OR(false)
    QList<SortField> &list = group ? j->report.groupSortFields : j->report.sortFields;
    // The index may equal the count: with two fields, index 2 appends a new one and index 3 fails.
    if (index < 0 || index > list.size()) {
        fail(job, IndexOutOfRange, QStringLiteral("No sort field %1; there are %2").arg(index).arg(list.size()));
        return false;
    }
    if (field.trimmed().isEmpty()) {
        fail(job, InvalidValue, QStringLiteral("A sort field must name what it sorts on"));
        return false;
    }
    // The field is stored trimmed; whitespace around it is dropped.
    const SortField sort{field.trimmed(), direction};
    if (index == list.size())
        list.append(sort);
    else
        list[index] = sort;
    return true;
}

bool PrintEngine::deleteSortAt(int job, int index, bool group)
{
    QV_JOB_OR(false)
    QList<SortField> &list = group ? j->report.groupSortFields : j->report.sortFields;
    if (index < 0 || index >= list.size()) {
        fail(job, IndexOutOfRange, QStringLiteral("No sort field %1; there are %2").arg(index).arg(list.size()));
        return false;
    }
    // Later fields shift down by one, so their indexes fall by one.
    list.removeAt(index);
    return true;
}

// These four wrappers pass false and work on the record sort fields.
int PrintEngine::sortFieldCount(int job) { return sortCount(job, false); }
std::optional<SortField> PrintEngine::sortField(int job, int index) { return sortAt(job, index, false); }
bool PrintEngine::setSortField(int job, int index, const QString &field, SortDirection direction)
{
    return setSortAt(job, index, field, direction, false);
}
bool PrintEngine::deleteSortField(int job, int index) { return deleteSortAt(job, index, false); }

// These four wrappers pass true and work on the group sort fields.
int PrintEngine::groupSortFieldCount(int job) { return sortCount(job, true); }
std::optional<SortField> PrintEngine::groupSortField(int job, int index) { return sortAt(job, index, true); }
bool PrintEngine::setGroupSortField(int job, int index, const QString &field, SortDirection direction)
{
    return setSortAt(job, index, field, direction, true);
}
bool PrintEngine::deleteGroupSortField(int job, int index) { return deleteSortAt(job, index, true); }

#undef QV_JOB_OR

} // namespace qv::pe

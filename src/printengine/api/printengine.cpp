/*
 * Calls into the print engine: it keeps open report jobs by number, records an error per job,
 * reads and edits each job's loaded report definition, and runs jobs on worker threads. A session
 * goes openEngine, openJob (which loads the report), edits and exportTo, startJob, then closeJob
 * or closeEngine, which cancel runs and wait for their threads. Every edit first asks
 * changeable(), so nothing in a report changes while its run is in progress. Errors of calls that
 * have no job to hold them go to job 0, which lives apart from the job map. m_mutex guards the job
 * map and job 0's error, and TypedValue converts parameter values between text, QVariant and the
 * report's value types.
 */
#include "printengine/api/printengine.h"

#include "printengine/api/outputsinks.h"
#include "printengine/job/connectionfactory.h"
#include "printengine/job/reportrunner.h"
#include "printengine/model/lineends.h"
#include "printengine/model/reportloader.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QThread>

#include <cmath>

namespace qv::pe {

namespace {

// Both components answer 1.0 here; Version::text() shows it as "1.00".
constexpr Version engineVersion{1, 0};
constexpr Version libraryVersion{1, 0};
constexpr int maxJobNumber = 32767; // job numbers are 16-bit

//! The key that tells areas apart: area type, and the group number in group areas.
int areaKey(int code)
{
    // Non-group areas ignore the group number, so all sections of one such area share one key;
    // group header sections of groups 1 and 2 get keys one apart, since area * 1000 leaves room
    // for group numbers 0 to 999 inside an area.
    const int area = areaOfCode(code);
    const bool groupArea = area == int(Area::GroupHeader) || area == int(Area::GroupFooter);
    return area * 1000 + (groupArea ? groupNoOfCode(code) : 0);
}

// Only the fields the format sets are written: a format with just visible = false hides the
// section and leaves its page breaks, keep-together and blank suppression as they were.
void apply(ReportSection &section, const SectionFormat &f)
{
    if (f.visible) section.visible = *f.visible;
    if (f.showArea) section.showArea = *f.showArea;
    if (f.newPageBefore) section.newPageBefore = *f.newPageBefore;
    if (f.newPageAfter) section.newPageAfter = *f.newPageAfter;
    if (f.keepTogether) section.keepTogether = *f.keepTogether;
    if (f.suppressBlank) section.suppressBlank = *f.suppressBlank;
}

// Sets every field, so applying a read format back to the same section changes nothing.
SectionFormat formatOf(const ReportSection &s)
{
    return SectionFormat{s.visible, s.showArea, s.newPageBefore, s.newPageAfter, s.keepTogether, s.suppressBlank};
}

} // namespace

QString Version::text() const
{
    // The minor number is padded to two digits: {1, 5} gives "1.05" and {2, 10} gives "2.10".
    return QStringLiteral("%1.%2").arg(majorNumber).arg(minorNumber, 2, 10, QLatin1Char('0'));
}

// ---------------------------------------------------------------- parameter values

namespace {

// Each number gets at least two digits and the parts are joined by commas: {9, 30, 0} gives
// "09,30,00"; numbers with more digits keep all of them.
QString twoDigits(const QList<int> &numbers)
{
    QStringList parts;
    for (int n : numbers)
        parts << QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
    return parts.join(QLatin1Char(','));
}

//! The comma-separated integers of a value text; missing or unreadable ones are 0
//! and \a strict, when given, tells whether there were exactly \a count numbers.
QList<int> numbersOf(const QString &text, int count, bool *strict = nullptr)
{
    // Always returns count numbers. For count 3, "1, 2,x" gives {1, 2, 0} with strict false
    // because "x" does not read, "1,2" gives {1, 2, 0} with strict false because a part is
    // missing, and "1,2,3,4" gives {1, 2, 3} with strict false because of the extra part.
    const QStringList parts = text.split(QLatin1Char(','));
    QList<int> numbers;
    bool allRead = parts.size() == count;
    for (int i = 0; i < count; ++i) {
        bool ok = false;
        numbers << (i < parts.size() ? parts.at(i).trimmed().toInt(&ok) : 0);
        allRead = allRead && ok;
    }
    if (strict)
        *strict = allRead;
    return numbers;
}

// Needs three entries; numbersOf always returns as many as asked for, so the indexes hold for
// every caller here.
QDate dateOf(const QList<int> &n) { return QDate(n[0], n[1], n[2]); }
QTime timeOf(int h, int m, int s) { return QTime(h, m, s); }

// Bool is not numeric here, so converted() handles a bool apart for Boolean and refuses it for
// Number and Currency.
bool isNumeric(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Short: case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

} // namespace

// The text form that fromText() reads back; a null value gives an empty text whatever the type.
QString TypedValue::text() const
{
    if (value.isNull())
        return {};
    switch (type) {
    case Type::Number:
    // Up to 15 significant digits, switching to exponent form only for very large or small values:
    // 0.1 gives "0.1".
    case Type::Currency: return QString::number(value.toDouble(), 'g', 15);
    case Type::Boolean: return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case Type::Date: {
        const QDate d = value.toDate();
        // Dates, times and date-times use the comma form of twoDigits(), read back by numbersOf()
        // in fromText().
        return twoDigits({d.year(), d.month(), d.day()});
    }
    case Type::DateTime: {
        const QDateTime t = value.toDateTime();
        return twoDigits({t.date().year(), t.date().month(), t.date().day(), t.time().hour(), t.time().minute(), t.time().second()});
    }
    case Type::Time: {
        const QTime t = value.toTime();
        return twoDigits({t.hour(), t.minute(), t.second()});
    }
    case Type::String: return value.toString();
    }
    return {};
}

TypedValue TypedValue::fromText(Type type, const QString &text)
{
    switch (type) {
    case Type::Number:
    case Type::Currency: return {type, QLocale::c().toDouble(text.trimmed())};
    // Only a leading '1' is true, so "true", "yes" and "" all read as false.
    case Type::Boolean: return {type, text.startsWith(QLatin1Char('1'))};
    case Type::Date: return {type, dateOf(numbersOf(text, 3))};
    case Type::DateTime: {
        const QList<int> n = numbersOf(text, 6);
        return {type, QDateTime(dateOf(n), timeOf(n[3], n[4], n[5]))};
    }
    case Type::Time: {
        const QList<int> n = numbersOf(text, 3);
        return {type, timeOf(n[0], n[1], n[2])};
    }
    case Type::String: return {type, text};
    }
    return {type, text};
}

// Strict conversion for parameter values: a value that cannot be read as the type gives nullopt
// instead of a default, unlike fromText().
std::optional<TypedValue> TypedValue::converted(Type type, const QVariant &v)
{
    const bool isText = v.typeId() == QMetaType::QString;
    // s holds trimmed text only for string variants; for any other variant it stays empty, and the
    // isText term in the checks below refuses those variants as well.
    const QString s = isText ? v.toString().trimmed() : QString();
    // Wraps a result as the target type, or nullopt when ok is false.
    const auto valid = [&](QVariant out, bool ok) -> std::optional<TypedValue> {
        if (!ok)
            return std::nullopt;
        return TypedValue{type, std::move(out)};
    };
    bool strict = false;
    switch (type) {
    case Type::Number:
    case Type::Currency: {
        // Numeric variants are taken as they are; other variants must be text that reads in the C
        // locale, so "1,5" is refused while "1.5" gives 1.5.
        if (isNumeric(v))
            return TypedValue{type, v.toDouble()};
        bool ok = false;
        const double d = QLocale::c().toDouble(s, &ok);
        return valid(d, isText && ok);
    }
    case Type::Boolean: {
        if (v.typeId() == QMetaType::Bool)
            return TypedValue{type, v.toBool()};
        if (isNumeric(v))
            return TypedValue{type, v.toDouble() != 0};
        const QString l = s.toLower();
        // Words are matched after trimming and lower-casing: " Yes " gives true, "NO" gives false,
        // and "on" is refused.
        const bool yes = l == QLatin1String("1") || l == QLatin1String("true") || l == QLatin1String("yes");
        const bool no = l == QLatin1String("0") || l == QLatin1String("false") || l == QLatin1String("no");
        return valid(yes, isText && (yes || no));
    }
    case Type::Date: {
        // A QDate or QDateTime variant is taken when valid, a date-time giving just its date; text
        // goes through the parsing below.
        if (v.typeId() == QMetaType::QDate)
            return valid(v, v.toDate().isValid());
        if (v.typeId() == QMetaType::QDateTime)
            return valid(v.toDateTime().date(), v.toDateTime().isValid());
        // ISO form first, then the comma form text() writes, taken only when exactly three numbers
        // read; "5,13,1" has an impossible month, so QDate() stays invalid and the value is
        // refused.
        QDate d = QDate::fromString(s, Qt::ISODate);
        if (!d.isValid()) {
            const QList<int> n = numbersOf(s, 3, &strict);
            d = strict ? dateOf(n) : QDate();
        }
        return valid(d, isText && d.isValid());
    }
    case Type::DateTime: {
        if (v.typeId() == QMetaType::QDateTime)
            return valid(v, v.toDateTime().isValid());
        // A plain date widens to the start of that day.
        if (v.typeId() == QMetaType::QDate)
            return valid(v.toDate().startOfDay(), v.toDate().isValid());
        QDateTime t = QDateTime::fromString(s, Qt::ISODate);
        if (!t.isValid()) {
            // The comma form needs exactly six numbers, date parts then hour, minute and second.
            const QList<int> n = numbersOf(s, 6, &strict);
            if (strict)
                t = QDateTime(dateOf(n), timeOf(n[3], n[4], n[5]));
        }
        // A date-time whose date is valid but whose time part is not is still refused.
        return valid(t, isText && t.isValid() && t.time().isValid());
    }
    case Type::Time: {
        if (v.typeId() == QMetaType::QTime)
            return valid(v, v.toTime().isValid());
        QTime t = QTime::fromString(s, Qt::ISODate);
        if (!t.isValid()) {
            // Comma form, hour, minute and second, taken only when exactly three numbers read.
            const QList<int> n = numbersOf(s, 3, &strict);
            t = strict ? timeOf(n[0], n[1], n[2]) : QTime();
        }
        return valid(t, isText && t.isValid());
    }
    case Type::String:
        // Text is kept untrimmed; any other variant must convert to a non-empty string, so the int
        // 7 becomes "7" while an empty result is refused.
        if (isText)
            return TypedValue{type, v.toString()};
        return valid(v.toString(), v.canConvert<QString>() && !v.toString().isEmpty());
    }
    return std::nullopt;
}

PrintEngine::PrintEngine() = default;

PrintEngine::~PrintEngine()
{
    // No run may outlive its job.
    closeEngine();
}

Version PrintEngine::version(Component which)
{
    return which == Component::Engine ? engineVersion : libraryVersion;
}

// ---------------------------------------------------------------- session

bool PrintEngine::openEngine()
{
    // Job 0's error is cleared only when a closed engine opens; opening an open engine keeps it.
    // The lock is taken because m_jobZero is guarded by m_mutex.
    if (!m_open) {
        std::lock_guard lock(m_mutex);
        m_jobZero = {}; // a new session starts without errors
    }
    m_open = true;
    return true;
}

// Order matters: every job is cancelled first so running reports stop early, then each worker
// thread is waited for, and only then are the jobs taken out of the map. Always returns true.
bool PrintEngine::closeEngine()
{
    for (const auto &[number, job] : m_jobs)
        job->cancel();
    // joinRun() erases the entry it is given, also for jobs with no worker, so this loop empties
    // m_outputs and ends.
    while (!m_outputs.empty())
        joinRun(m_outputs.begin()->first);
    // The jobs are moved out under the lock and destroyed when closed leaves scope, after the lock
    // is released.
    std::map<int, std::unique_ptr<PrintJob>> closed;
    {
        std::lock_guard lock(m_mutex);
        closed.swap(m_jobs);
    }
    m_open = false;
    return true;
}

// Unlike the static version(), this needs an open engine and records EngineNotOpen on job 0
// otherwise.
std::optional<Version> PrintEngine::versionOf(Component which)
{
    if (!m_open) {
        fail(0, EngineNotOpen, QStringLiteral("The print engine is not open"));
        return std::nullopt;
    }
    return version(which);
}

void PrintEngine::setPreviewFactory(std::unique_ptr<PreviewFactory> factory)
{
    m_previewFactory = std::move(factory);
}

// ---------------------------------------------------------------- jobs and errors

PrintJob *PrintEngine::find(int job)
{
    // Takes no lock itself; jobStatus() and cancelJob() call it while holding m_mutex.
    auto it = m_jobs.find(job);
    return it == m_jobs.end() ? nullptr : it->second.get();
}

const PrintJob *PrintEngine::find(int job) const
{
    auto it = m_jobs.find(job);
    return it == m_jobs.end() ? nullptr : it->second.get();
}

void PrintEngine::missing(int job)
{
    // errorCode() of an unknown number already answers UnknownJob. Job 0 holds
    // the errors of the calls made on it, so a call on job 0 leaves its own
    // reason there instead of whatever an earlier open left.
    if (!m_open)
        failJobZero(EngineNotOpen, QStringLiteral("The print engine is not open"));
    else if (job == 0)
        failJobZero(UnknownJob, QStringLiteral("No print job 0: job numbers start at 1"));
}

// The lock guards m_jobZero, which errorCode(0) and errorText(0) read under the same mutex.
void PrintEngine::failJobZero(int code, const QString &text)
{
    std::lock_guard lock(m_mutex);
    m_jobZero = Error{code, text};
}

// Job numbers start at 1, so fail(0, ...) and failures for unknown numbers both land on job 0.
void PrintEngine::fail(int job, int code, const QString &text)
{
    if (PrintJob *j = find(job))
        j->setError(code, text);
    else
        failJobZero(code, text);
}

// For an unknown job number nothing is stored: the answer comes from the engine's state,
// UnknownJob when open and EngineNotOpen when closed.
int PrintEngine::errorCode(int job) const
{
    if (job == 0) {
        std::lock_guard lock(m_mutex);
        return m_jobZero.code;
    }
    if (const PrintJob *j = find(job))
        return j->errorCode();
    return m_open ? int(UnknownJob) : int(EngineNotOpen);
}

QString PrintEngine::errorText(int job) const
{
    if (job == 0) {
        std::lock_guard lock(m_mutex);
        return m_jobZero.text;
    }
    if (const PrintJob *j = find(job))
        return j->errorText();
    // The same rule as errorCode(), as text naming the number asked for.
    return m_open ? QStringLiteral("No print job %1").arg(job) : QStringLiteral("The print engine is not open");
}

int PrintEngine::openJob(const QString &path)
{
    if (!m_open) {
        fail(0, EngineNotOpen, QStringLiteral("The print engine is not open"));
        return 0;
    }
    // Cleared before the attempt, so a successful open leaves job 0 at NoError and a failed one
    // leaves only its own reason.
    failJobZero(NoError, {}); // an earlier failed open is not this one's error
    LoadError error;
    // An empty path never reaches the loader and gets its own message below.
    std::optional<ReportDefinition> report = path.isEmpty() ? std::nullopt : loadReport(path, &error);
    if (!report) {
        fail(0, CannotOpenReport, path.isEmpty() ? QStringLiteral("No report file given") : error.text());
        return 0;
    }
    // Checked before numbering so that a free number surely exists and the search below ends.
    if (m_jobs.size() >= std::size_t(maxJobNumber)) {
        fail(0, CannotOpenReport, QStringLiteral("Too many print jobs are open"));
        return 0;
    }
    // Numbers cycle through 1 to 32767, skipping those in use: number % maxJobNumber + 1 turns
    // 32767 into 1 and 5 into 6, so an old number is reused only after the cycle comes round.
    int number = m_nextJob;
    while (m_jobs.count(number))
        number = number % maxJobNumber + 1;
    m_nextJob = number % maxJobNumber + 1;
    // The job takes over the loaded report; edits change this copy, not the file.
    auto job = std::make_unique<PrintJob>(std::move(*report));
    // The lock covers the insertion into m_jobs, which jobStatus(), cancelJob() and jobs() read
    // under the same mutex.
    std::lock_guard lock(m_mutex);
    m_jobs.emplace(number, std::move(job));
    return number;
}

// Cancels the run, waits for its thread so the run no longer touches the job, then removes the job
// under the lock and destroys it after the lock is released.
bool PrintEngine::closeJob(int job)
{
    if (!find(job)) {
        missing(job);
        return false;
    }
    cancelJob(job);
    joinRun(job);
    std::unique_ptr<PrintJob> closed;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_jobs.find(job);
        closed = std::move(it->second);
        m_jobs.erase(it);
    }
    return true;
}

// The whole lookup runs under the lock. An unknown job answers JobStatus::None with a default info
// and records no error.
JobStatus PrintEngine::jobStatus(int job, JobInfo *info) const
{
    std::lock_guard lock(m_mutex);
    const PrintJob *j = find(job);
    if (info)
        *info = j ? j->info() : JobInfo();
    return j ? j->status() : JobStatus::None;
}

bool PrintEngine::cancelJob(int job)
{
    {
        std::lock_guard lock(m_mutex);
        if (PrintJob *j = find(job)) {
            j->cancel();
            return true;
        }
    }
    // Never a failure to report: a job that is gone needs no cancelling, and
    // job 0's error stays the last open's. Only a closed engine is said.
    if (!m_open)
        missing(job);
    return false;
}

// Ascending order, as std::map keeps its keys sorted.
QList<int> PrintEngine::jobs() const
{
    std::lock_guard lock(m_mutex);
    QList<int> numbers;
    numbers.reserve(qsizetype(m_jobs.size()));
    for (const auto &[number, job] : m_jobs)
        numbers << number;
    return numbers;
}

// Waits for the job's run thread, if one was started, and then drops the whole output record, its
// export options included.
void PrintEngine::joinRun(int job)
{
    auto it = m_outputs.find(job);
    if (it == m_outputs.end())
        return;
    if (it->second.worker)
        it->second.worker->wait();
    m_outputs.erase(it);
}

// An unknown job counts as changeable so that the caller's own lookup reports it through
// missing(); only a job in progress is refused, with JobInProgress.
bool PrintEngine::changeable(int job)
{
    const PrintJob *j = find(job);
    if (!j || j->status() != JobStatus::InProgress)
        return true; // an unknown job is the call's own failure to report
    fail(job, JobInProgress,
         QStringLiteral("Print job %1 is running: its report and output cannot change until it ends or is cancelled")
             .arg(job));
    return false;
}

// Checks in order: a format outside the enum, an empty or blank path, a path that is a folder,
// then a folder that does not exist. A relative path is checked against the current folder, as
// setExportOptions() then stores it.
bool PrintEngine::checkExportOptions(int job, const ExportOptions &options)
{
    if (options.format != ExportOptions::Format::Csv && options.format != ExportOptions::Format::Text) {
        fail(job, InvalidValue, QStringLiteral("Export options: no such export format"));
        return false;
    }
    if (options.path.trimmed().isEmpty()) {
        fail(job, InvalidValue, QStringLiteral("Export options: no file given"));
        return false;
    }
    const QFileInfo file(options.path);
    if (file.isDir()) {
        fail(job, InvalidValue, QStringLiteral("Export options: %1 is a folder, not a file").arg(options.path));
        return false;
    }
    if (!file.absoluteDir().exists()) {
        fail(job, InvalidValue,
             QStringLiteral("Export options: the folder of %1 does not exist").arg(options.path));
        return false;
    }
    return true;
}

bool PrintEngine::setExportOptions(int job, const ExportOptions &options)
{
    // The in-progress check comes first, so a running job answers JobInProgress rather than any
    // option error.
    if (!changeable(job))
        return false;
    if (!find(job)) {
        missing(job);
        return false;
    }
    if (!checkExportOptions(job, options))
        return false;
    ExportOptions kept = options;
    kept.path = QFileInfo(options.path).absoluteFilePath(); // a run does not depend on the current folder
    // Creates the job's output record when there is none yet; options set again replace the
    // earlier ones.
    m_outputs[job].exportOptions = kept;
    return true;
}

std::optional<ExportOptions> PrintEngine::exportOptions(int job)
{
    if (!find(job)) {
        missing(job);
        return std::nullopt;
    }
    auto it = m_outputs.find(job);
    // A known job without export options yet gives nullopt with no error recorded.
    return it == m_outputs.end() ? std::nullopt : it->second.exportOptions;
}

// setExportOptions() only stores the options; copying them into output is what startJob() needs,
// so a job becomes startable only through this call.
bool PrintEngine::exportTo(int job, const ExportOptions &options)
{
    if (!setExportOptions(job, options))
        return false;
    JobOutput &output = m_outputs[job];
    output.output = output.exportOptions;
    return true;
}

bool PrintEngine::startJob(int job)
{
    PrintJob *j = find(job);
    if (!j) {
        missing(job);
        return false;
    }
    // A job runs once: any status other than NotStarted is refused, and the job must be opened
    // again to run again.
    if (j->status() != JobStatus::NotStarted) {
        fail(job, JobStarted, QStringLiteral("Print job %1 has run or been cancelled already; open it again to run it again")
                                  .arg(job));
        return false;
    }
    JobOutput &output = m_outputs[job];
    if (!output.output) {
        fail(job, NoOutput, QStringLiteral("Print job %1 has no output: export it to a file first").arg(job));
        return false;
    }
    QString error;
    // The writer is made before the job starts, so a format without a writer fails with
    // CannotStartJob and leaves the job NotStarted; it is held shared so the thread's lambda can
    // keep its own reference.
    std::shared_ptr<SectionSink> sink = makeExportSink(j->report(), *output.output, &error);
    if (!sink) {
        fail(job, CannotStartJob, error);
        return false;
    }
    // start() can still refuse when a cancel came in after the status check above.
    if (!j->start()) {
        fail(job, JobStarted, QStringLiteral("Print job %1 was cancelled before it started").arg(job));
        return false;
    }
    // The job is in progress from here: the run takes it over as it is and
    // publishes its end with its error. The writers keep their output in an
    // unnamed temporary file until the run completes, so a failed or
    // cancelled run shows no partial output; the sink goes with the thread.
    std::unique_ptr<QThread> worker(QThread::create([j, sink]() mutable {
        // The run works on the job in place; this is why changeable() refuses edits until it ends.
        runReport(*j, *sink);
        // Drops the lambda's reference on the worker thread, so the sink is destroyed there as
        // soon as runReport() returns rather than when the QThread object is deleted.
        sink.reset();
    }));
    worker->setObjectName(QStringLiteral("print job %1").arg(job));
    worker->setStackSize(runStackSize);
    worker->start();
    // Kept so that joinRun() can wait for this thread when the job or engine closes.
    output.worker = std::move(worker);
    return true;
}

// Null for an unknown job, with no error recorded; the pointer is valid only while the job stays
// open.
const ReportDefinition *PrintEngine::report(int job) const
{
    const PrintJob *j = find(job);
    return j ? &j->report() : nullptr;
}

// The common start of a job call: the job, or a failure recorded and \a failed returned.
#define QV_JOB_OR(failed)                                                          \
    PrintJob *j = find(job);                                                       \
    if (!j) {                                                                      \
        missing(job);                                                              \
        return failed;                                                             \
    }

// ---------------------------------------------------------------- formulas

std::optional<QString> PrintEngine::formula(int job, const QString &name)
{
    QV_JOB_OR(std::nullopt)
    const ReportFormula *f = j->report().formula(formulaName(name));
    if (!f) {
        fail(job, FormulaNotFound, QStringLiteral("The formula %1 does not exist").arg(name));
        return std::nullopt;
    }
    // Formula texts are handed out with CRLF line ends and no trailing line ends.
    return toCrLf(f->text, TrailingLineEnds::Drop);
}

bool PrintEngine::setFormula(int job, const QString &name, const QString &text)
{
    if (!changeable(job))
        return false;
    QV_JOB_OR(false)
    const int i = j->report().formulaIndex(formulaName(name));
    if (i < 0) {
        fail(job, FormulaNotFound, QStringLiteral("The formula %1 does not exist").arg(name));
        return false;
    }
    // Stored in the same CRLF form, so reading the formula back returns exactly this text.
    j->report().formulas[i].text = toCrLf(text, TrailingLineEnds::Drop);
    return true;
}

std::optional<QString> PrintEngine::selectionFormula(int job)
{
    QV_JOB_OR(std::nullopt)
    return toCrLf(j->report().recordSelection, TrailingLineEnds::Drop);
}

bool PrintEngine::setSelectionFormula(int job, const QString &text)
{
    if (!changeable(job))
        return false;
    QV_JOB_OR(false)
    j->report().recordSelection = toCrLf(text, TrailingLineEnds::Drop);
    return true;
}

std::optional<QString> PrintEngine::groupSelectionFormula(int job)
{
    QV_JOB_OR(std::nullopt)
    return toCrLf(j->report().groupSelection, TrailingLineEnds::Drop);
}

bool PrintEngine::setGroupSelectionFormula(int job, const QString &text)
{
    if (!changeable(job))
        return false;
    QV_JOB_OR(false)
    j->report().groupSelection = toCrLf(text, TrailingLineEnds::Drop);
    return true;
}

// ---------------------------------------------------------------- formula checks

bool PrintEngine::checkFormula(int job, const QString &name)
{
    // The existence check comes first, so an unknown name answers FormulaNotFound rather than a
    // compile error.
    QV_JOB_OR(false)
    if (!j->report().formula(formulaName(name))) {
        fail(job, FormulaNotFound, QStringLiteral("The formula %1 does not exist").arg(name));
        return false;
    }
    // A program built just for the check: nothing compiled here is kept, and the report is not
    // changed.
    FormulaProgram program(j->report());
    if (program.compileFormula(formulaName(name)) < 0) {
        fail(job, program.error().code, program.errorText());
        return false;
    }
    return true;
}

// Records no job error for the formulas: each check carries its own error, and the job error is
// set only when the job is unknown.
std::vector<FormulaCheck> PrintEngine::checkFormulas(int job, const QStringList &names)
{
    QV_JOB_OR({})
    FormulaProgram program(j->report());
    std::vector<FormulaCheck> checks = program.checkFormulas(names);
    for (FormulaCheck &c : checks) {
        // An unknown-name error with no position is about the asked name itself, so it is turned
        // into the FormulaNotFound error checkFormula() gives for it.
        if (c.error.code == FormulaUnknownName && c.error.position < 0) { // the name itself is not a formula
            c.error = FormulaError{FormulaNotFound, -1, 0, QStringLiteral("The formula %1 does not exist").arg(c.name), {}};
            c.text = c.error.message;
        }
    }
    return checks;
}

bool PrintEngine::checkSelection(int job, bool group)
{
    QV_JOB_OR(false)
    FormulaProgram program(j->report());
    const QString &text = group ? j->report().groupSelection : j->report().recordSelection;
    // The label names which selection failed in the compiler's message.
    if (program.compileText(text, group ? QStringLiteral("group selection") : QStringLiteral("record selection"), true) < 0) {
        fail(job, program.error().code, program.errorText());
        return false;
    }
    return true;
}

bool PrintEngine::checkSelectionFormula(int job)
{
    return checkSelection(job, false);
}

bool PrintEngine::checkGroupSelectionFormula(int job)
{
    return checkSelection(job, true);
}

// Compiles what a run needs into one program: each formula the report's objects use, the formulas
// that group and sort fields refer to, both selection formulas, then the group, sort and group
// sort field texts. The first failure records its error on the job and returns null, so nothing
// partly compiled is handed out.
std::unique_ptr<CompiledFormulas> PrintEngine::compileFormulas(int job)
{
    QV_JOB_OR(nullptr)
    auto compiled = std::make_unique<CompiledFormulas>();
    compiled->program = std::make_unique<FormulaProgram>(j->report());
    FormulaProgram &p = *compiled->program;
    // The formulas the report prints, groups or sorts on; others (such as the
    // initialization formula's INI text) are compiled only when referred to.
    QStringList used;
    // Only group and sort field texts that are formula references count; plain database fields are
    // compiled later with the group and sort texts.
    const auto addReference = [&](const QString &text) {
        if (formulaReferenceName(text.trimmed()))
            used.append(formulaName(text));
    };
    for (const ReportSection &section : j->report().sections)
        for (const ReportObject &o : section.objects)
            if (!o.formula.isEmpty())
                used.append(o.formula);
    for (const ReportGroup &g : j->report().groups)
        addReference(g.field);
    for (const SortField &s : j->report().sortFields)
        addReference(s.field);
    for (const QString &name : used) {
        // Names are keyed lower-cased, so "Total" and "total" compile once and share one index.
        if (compiled->formulas.contains(name.toLower()))
            continue;
        const int index = p.compileFormula(name);
        if (index < 0) {
            fail(job, p.error().code, p.errorText());
            return nullptr;
        }
        compiled->formulas.insert(name.toLower(), index);
    }
    compiled->recordSelection = p.compileText(j->report().recordSelection, QStringLiteral("record selection"), true);
    // The group selection is compiled only after the record selection has compiled.
    if (compiled->recordSelection >= 0)
        compiled->groupSelection = p.compileText(j->report().groupSelection, QStringLiteral("group selection"), true);
    if (compiled->groupSelection < 0) {
        fail(job, p.error().code, p.errorText());
        return nullptr;
    }
    // Errors name the label and the text, for example "Sort field X: " then the compiler's
    // message; indexes are appended in list order, so entry i belongs to group or sort field i.
    const auto compileAll = [&](const QStringList &texts, const QString &label, QList<int> &out) {
        for (const QString &text : texts) {
            const int index = p.compileText(text, label);
            if (index < 0) {
                fail(job, p.error().code, QStringLiteral("%1 %2: %3").arg(label, text, p.errorText()));
                return false;
            }
            out.append(index);
        }
        return true;
    };
    QStringList groups, sorts, groupSorts;
    for (const ReportGroup &g : j->report().groups)
        groups.append(g.field);
    for (const SortField &s : j->report().sortFields)
        sorts.append(s.field);
    for (const SortField &s : j->report().groupSortFields)
        groupSorts.append(s.field);
    if (!compileAll(groups, QStringLiteral("Group"), compiled->groups)
        || !compileAll(sorts, QStringLiteral("Sort field"), compiled->sortFields)
        || !compileAll(groupSorts, QStringLiteral("Group sort field"), compiled->groupSortFields))
        return nullptr;
    return compiled;
}

// ---------------------------------------------------------------- saved data

std::optional<bool> PrintEngine::hasSavedData(int job)
{
    // nullopt only for an unknown job; a known job answers true or false.
    QV_JOB_OR(std::nullopt)
    return j->report().hasSavedData();
}

bool PrintEngine::discardSavedData(int job)
{
    if (!changeable(job))
        return false;
    QV_JOB_OR(false)
    j->report().savedData.clear();
    return true;
}

// ---------------------------------------------------------------- structure

int PrintEngine::count(int job, int (*counter)(const ReportDefinition &))
{
    // -1 marks an unknown job, so it cannot be taken for an empty list.
    QV_JOB_OR(-1)
    return counter(j->report());
}

int PrintEngine::sectionCount(int job)
{
    return count(job, [](const ReportDefinition &r) { return int(r.sections.size()); });
}

// Counts distinct area keys: two details sections make one area, while the group headers of groups
// 1 and 2 make two.
int PrintEngine::areaCount(int job)
{
    return count(job, [](const ReportDefinition &r) {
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
    // 0 on failure, with IndexOutOfRange when the index lies outside the section list.
    QV_JOB_OR(0)
    if (index < 0 || index >= j->report().sections.size()) {
        fail(job, IndexOutOfRange, QStringLiteral("No section %1; the report has %2").arg(index).arg(j->report().sections.size()));
        return 0;
    }
    return j->report().sections.at(index).code;
}

std::optional<SectionFormat> PrintEngine::sectionFormat(int job, int code)
{
    QV_JOB_OR(std::nullopt)
    const int i = j->report().sectionIndex(code);
    if (i < 0) {
        fail(job, NoSuchSection, QStringLiteral("The report has no section %1").arg(code));
        return std::nullopt;
    }
    return formatOf(j->report().sections.at(i));
}

bool PrintEngine::setSectionFormat(int job, int code, const SectionFormat &format)
{
    if (!changeable(job))
        return false;
    QV_JOB_OR(false)
    const int i = j->report().sectionIndex(code);
    if (i < 0) {
        fail(job, NoSuchSection, QStringLiteral("The report has no section %1").arg(code));
        return false;
    }
    apply(j->report().sections[i], format);
    return true;
}

// Area formats are read and written through the first section of the area only; its other sections
// keep their own formats.
int PrintEngine::firstSectionOfArea(const ReportDefinition &report, int code) const
{
    const int key = areaKey(code);
    for (int i = 0; i < report.sections.size(); ++i)
        if (areaKey(report.sections.at(i).code) == key)
            return i;
    return -1;
}

std::optional<SectionFormat> PrintEngine::areaFormat(int job, int code)
{
    QV_JOB_OR(std::nullopt)
    const int i = firstSectionOfArea(j->report(), code);
    if (i < 0) {
        fail(job, NoSuchSection, QStringLiteral("The report has no area for section %1").arg(code));
        return std::nullopt;
    }
    return formatOf(j->report().sections.at(i));
}

bool PrintEngine::setAreaFormat(int job, int code, const SectionFormat &format)
{
    if (!changeable(job))
        return false;
    QV_JOB_OR(false)
    const int i = firstSectionOfArea(j->report(), code);
    if (i < 0) {
        fail(job, NoSuchSection, QStringLiteral("The report has no area for section %1").arg(code));
        return false;
    }
    apply(j->report().sections[i], format);
    return true;
}

// ---------------------------------------------------------------- groups

std::optional<GroupOptions> PrintEngine::groupOptions(int job, int groupNo)
{
    // groupNo is zero-based; a group with no options set returns the report's stored values field
    // by field.
    QV_JOB_OR(std::nullopt)
    if (groupNo < 0 || groupNo >= j->report().groups.size()) {
        fail(job, IndexOutOfRange, QStringLiteral("No group %1; the report has %2").arg(groupNo).arg(j->report().groups.size()));
        return std::nullopt;
    }
    const ReportGroup &g = j->report().groups.at(groupNo);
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
    // Nothing changes unless every check passes: the index, a non-blank field, the order and
    // direction names, then each length and number limit.
    if (!changeable(job))
        return false;
    QV_JOB_OR(false)
    if (groupNo < 0 || groupNo >= j->report().groups.size()) {
        fail(job, IndexOutOfRange, QStringLiteral("No group %1; the report has %2").arg(groupNo).arg(j->report().groups.size()));
        return false;
    }
    if (o.field.trimmed().isEmpty()) {
        fail(job, InvalidValue, QStringLiteral("Group %1: the field must be given").arg(groupNo));
        return false;
    }
    if (!names::groupOrder.contains(o.order) || !names::sortDirection.contains(o.direction)) {
        fail(job, InvalidValue, QStringLiteral("Group %1: order %2 or direction %3 is none of the report's")
                                    .arg(groupNo).arg(int(o.order)).arg(int(o.direction)));
        return false;
    }
    // Each row binds its limit by reference and its value widened to qint64, so text lengths and
    // numbers go through the same within() check.
    const struct
    {
        const char *key;
        qint64 value;
        const Limit &limit;
    } checks[] = {
        {"field", o.field.size(), limits::groupText},          {"orderBy", o.orderBy.size(), limits::groupText},
        {"instanceField", o.instanceField.size(), limits::groupText}, {"parentField", o.parentField.size(), limits::groupText},
        {"condition", o.condition, limits::groupCondition},    {"topN", o.topN, limits::topN},
        {"indent", o.indent, limits::groupIndent},
    };
    for (const auto &c : checks)
        if (!within(job, c.limit, c.value, QStringLiteral("Group %1 %2").arg(groupNo).arg(QLatin1String(c.key))))
            return false;
    ReportGroup &g = j->report().groups[groupNo];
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

// The group comes from the section code, which must be a group header or footer of an existing
// group; the change then goes through setGroupOptions() with all of its checks.
bool PrintEngine::setGroupCondition(int job, int code, const QString &field, int condition, SortDirection direction)
{
    if (!changeable(job))
        return false;
    QV_JOB_OR(false)
    const int area = areaOfCode(code);
    const int groupNo = groupNoOfCode(code);
    if ((area != int(Area::GroupHeader) && area != int(Area::GroupFooter)) || groupNo >= j->report().groups.size()) {
        fail(job, NoSuchSection, QStringLiteral("The report has no group area for section %1").arg(code));
        return false;
    }
    // Read the current options first, so only the field, condition and direction change and every
    // other group option is kept.
    GroupOptions o = *groupOptions(job, groupNo);
    o.field = field;
    o.condition = condition;
    o.direction = direction;
    return setGroupOptions(job, groupNo, o);
}

// ---------------------------------------------------------------- sorting

int PrintEngine::sortCount(int job, bool group)
{
    // -1 for an unknown job; group selects the group sort list over the record sort list.
    QV_JOB_OR(-1)
    return int((group ? j->report().groupSortFields : j->report().sortFields).size());
}

std::optional<SortField> PrintEngine::sortAt(int job, int index, bool group)
{
    QV_JOB_OR(std::nullopt)
    const QList<SortField> &list = group ? j->report().groupSortFields : j->report().sortFields;
    if (index < 0 || index >= list.size()) {
        fail(job, IndexOutOfRange, QStringLiteral("No sort field %1; there are %2").arg(index).arg(list.size()));
        return std::nullopt;
    }
    return list.at(index);
}

bool PrintEngine::setSortAt(int job, int index, const QString &field, SortDirection direction, bool group)
{
    if (!changeable(job))
        return false;
    QV_JOB_OR(false)
    QList<SortField> &list = group ? j->report().groupSortFields : j->report().sortFields;
    // The index may equal the list size, which appends: with two fields, index 2 adds a third and
    // index 3 is refused.
    if (index < 0 || index > list.size()) {
        fail(job, IndexOutOfRange, QStringLiteral("No sort field %1; there are %2").arg(index).arg(list.size()));
        return false;
    }
    if (field.trimmed().isEmpty()) {
        fail(job, InvalidValue, QStringLiteral("A sort field must name what it sorts on"));
        return false;
    }
    if (!names::sortDirection.contains(direction)) {
        fail(job, InvalidValue, QStringLiteral("Sort direction %1 is not 0 or 1").arg(int(direction)));
        return false;
    }
    // The field is stored trimmed, matching the blank check above.
    const SortField sort{field.trimmed(), direction};
    if (index == list.size())
        list.append(sort);
    else
        list[index] = sort;
    return true;
}

bool PrintEngine::deleteSortAt(int job, int index, bool group)
{
    if (!changeable(job))
        return false;
    QV_JOB_OR(false)
    QList<SortField> &list = group ? j->report().groupSortFields : j->report().sortFields;
    if (index < 0 || index >= list.size()) {
        fail(job, IndexOutOfRange, QStringLiteral("No sort field %1; there are %2").arg(index).arg(list.size()));
        return false;
    }
    // Later fields move down by one.
    list.removeAt(index);
    return true;
}

// The record sort list; the group sort list wrappers below pass group = true.
int PrintEngine::sortFieldCount(int job) { return sortCount(job, false); }
std::optional<SortField> PrintEngine::sortField(int job, int index) { return sortAt(job, index, false); }
bool PrintEngine::setSortField(int job, int index, const QString &field, SortDirection direction)
{
    return setSortAt(job, index, field, direction, false);
}
bool PrintEngine::deleteSortField(int job, int index) { return deleteSortAt(job, index, false); }

int PrintEngine::groupSortFieldCount(int job) { return sortCount(job, true); }
std::optional<SortField> PrintEngine::groupSortField(int job, int index) { return sortAt(job, index, true); }
bool PrintEngine::setGroupSortField(int job, int index, const QString &field, SortDirection direction)
{
    return setSortAt(job, index, field, direction, true);
}
bool PrintEngine::deleteGroupSortField(int job, int index) { return deleteSortAt(job, index, true); }


// ---------------------------------------------------------------- tables

ReportTable *PrintEngine::tableAt(int job, int table)
{
    // Index check for every table call; an unknown job or index records its error here and the
    // caller just returns.
    QV_JOB_OR(nullptr)
    if (table < 0 || table >= j->report().tables.size()) {
        fail(job, IndexOutOfRange, QStringLiteral("No table %1; the report has %2").arg(table).arg(j->report().tables.size()));
        return nullptr;
    }
    return &j->report().tables[table];
}

std::optional<TableLocation> PrintEngine::tableLocation(int job, int table)
{
    if (const ReportTable *t = tableAt(job, table))
        return t->location;
    return std::nullopt;
}

// Location rules: a SQLite file location needs a file, a connection needs a driver and a database,
// and either kind needs exactly one of a table name and a query. The file and table are stored
// trimmed.
bool PrintEngine::setTableLocation(int job, int table, const TableLocation &location)
{
    if (!changeable(job))
        return false;
    ReportTable *t = tableAt(job, table);
    if (!t)
        return false;
    TableLocation loc = location;
    loc.file = loc.file.trimmed();
    loc.table = loc.table.trimmed();
    QString problem;
    if (loc.kind == TableLocation::Kind::SqliteFile && loc.file.isEmpty())
        problem = QStringLiteral("no database file");
    else if (loc.kind == TableLocation::Kind::Connection && (loc.driver.trimmed().isEmpty() || loc.database.trimmed().isEmpty()))
        problem = QStringLiteral("a connection needs a driver and a database");
    else if (loc.table.isEmpty() == loc.query.trimmed().isEmpty())
        problem = QStringLiteral("expected exactly one of a table name and a query");
    if (!problem.isEmpty()) {
        fail(job, InvalidValue, QStringLiteral("Table %1 location: %2").arg(t->name, problem));
        return false;
    }
    // Ports use the run limit, checked only for connections.
    if (loc.kind == TableLocation::Kind::Connection
        && !within(job, limits::port, loc.port, QStringLiteral("Table %1 location port").arg(t->name), true))
        return false;
    // A relative database file is taken against the report file's folder, so data/x.db next to a
    // report opens the same file whatever the current folder is; an absolute file is kept after
    // cleanPath.
    if (loc.kind == TableLocation::Kind::SqliteFile) {
        const QString reportFolder = QFileInfo(find(job)->report().fileName).absolutePath();
        loc.file = QDir::cleanPath(QDir(reportFolder).absoluteFilePath(loc.file));
    }
    if (!loc.query.isEmpty())
        loc.query = toCrLf(loc.query, TrailingLineEnds::Drop);
    t->location = loc;
    return true;
}

// Sets one record member of a table; with propagate, the same value goes to every table of the
// report, the given one included.
template<typename Record>
bool PrintEngine::setTableRecord(int job, int table, Record ReportTable::*member, const Record &value, bool propagate)
{
    if (!changeable(job))
        return false;
    ReportTable *t = tableAt(job, table);
    if (!t)
        return false;
    if (propagate) {
        for (ReportTable &other : find(job)->report().tables)
            other.*member = value;
    }
    t->*member = value;
    return true;
}

std::optional<TableLogon> PrintEngine::tableLogon(int job, int table)
{
    if (const ReportTable *t = tableAt(job, table))
        return t->logon;
    return std::nullopt;
}

bool PrintEngine::setTableLogon(int job, int table, const TableLogon &logon, bool propagate)
{
    return setTableRecord(job, table, &ReportTable::logon, logon, propagate);
}

std::optional<TableSession> PrintEngine::tableSession(int job, int table)
{
    if (const ReportTable *t = tableAt(job, table))
        return t->session;
    return std::nullopt;
}

bool PrintEngine::setTableSession(int job, int table, const TableSession &session, bool propagate)
{
    return setTableRecord(job, table, &ReportTable::session, session, propagate);
}

bool PrintEngine::testTableConnectivity(int job, int table)
{
    // Tries the connection only: no state is kept or changed, and there is no in-progress check,
    // so it may run while the job does.
    const ReportTable *t = tableAt(job, table);
    if (!t)
        return false;
    TableConnection connection(*t);
    if (connection.isOpen() && connection.checkSource())
        return true;
    fail(job, DatabaseError, connection.errorText());
    return false;
}

// ---------------------------------------------------------------- parameters

ReportParameter *PrintEngine::parameterNamed(int job, const QString &name, const QString &reportName)
{
    // Name and report name are both compared trimmed and without case; an empty report name
    // matches only parameters whose report name is empty.
    QV_JOB_OR(nullptr)
    for (ReportParameter &p : j->report().parameters)
        if (p.name.compare(name.trimmed(), Qt::CaseInsensitive) == 0
            && p.reportName.compare(reportName.trimmed(), Qt::CaseInsensitive) == 0)
            return &p;
    // The message names the report only when one was given.
    fail(job, ParameterNotFound,
         reportName.isEmpty() ? QStringLiteral("The parameter %1 does not exist").arg(name)
                              : QStringLiteral("The parameter %1 of report %2 does not exist").arg(name, reportName));
    return nullptr;
}

namespace {

// Only the first current value is shown; ranges do not appear here.
ParameterFieldInfo fieldInfoOf(const ReportParameter &p)
{
    ParameterFieldInfo f;
    f.name = p.name;
    f.prompt = p.prompt;
    f.reportName = p.reportName;
    f.type = p.type;
    if (p.defaultValue)
        f.defaultValue = TypedValue{p.type, *p.defaultValue};
    if (!p.currentValues.isEmpty())
        f.currentValue = TypedValue{p.type, p.currentValues.first()};
    f.needsCurrentValue = p.needsCurrentValue;
    f.limited = p.limited;
    f.minimum = p.minimum;
    f.maximum = p.maximum;
    f.editMask = p.editMask;
    f.hidden = p.hidden;
    return f;
}

QString typeName(TypedValue::Type type)
{
    // The entry is chosen by the type's enumerator value, so the names go in enumerator order.
    static const char *names[] = {"a number", "a currency amount", "a boolean", "a date", "a text", "a date and time", "a time"};
    return QLatin1String(names[int(type)]);
}

} // namespace

std::optional<ParameterFieldInfo> PrintEngine::parameterField(int job, int index)
{
    // index is the parameter's position in the report, zero-based.
    QV_JOB_OR(std::nullopt)
    if (index < 0 || index >= j->report().parameters.size()) {
        fail(job, IndexOutOfRange, QStringLiteral("No parameter %1; the report has %2").arg(index).arg(j->report().parameters.size()));
        return std::nullopt;
    }
    return fieldInfoOf(j->report().parameters.at(index));
}

std::optional<ParameterFieldInfo> PrintEngine::parameterField(int job, const QString &name, const QString &reportName)
{
    if (const ReportParameter *p = parameterNamed(job, name, reportName))
        return fieldInfoOf(*p);
    return std::nullopt;
}

std::optional<ParameterValueInfo> PrintEngine::parameterValueInfo(int job, const QString &name, const QString &reportName)
{
    const ReportParameter *p = parameterNamed(job, name, reportName);
    if (!p)
        return std::nullopt;
    // Returns a copy; changes go through setParameterValueInfo().
    return ParameterValueInfo{p->kind, p->allowsNull, p->allowsEditing, p->allowsMultiple,
                              p->partOfGroup, p->groupNumber, p->mutuallyExclusiveGroup};
}

bool PrintEngine::setParameterValueInfo(int job, const QString &name, const QString &reportName, const ParameterValueInfo &info)
{
    if (!changeable(job))
        return false;
    ReportParameter *p = parameterNamed(job, name, reportName);
    if (!p)
        return false;
    if (!names::parameterKind.contains(info.kind)) {
        fail(job, InvalidValue, QStringLiteral("Parameter %1: value kind %2 is not 0..2").arg(p->name).arg(int(info.kind)));
        return false;
    }
    // The group number is checked against its limit before anything is stored.
    if (!within(job, limits::parameterGroup, info.groupNumber, QStringLiteral("Parameter %1 group").arg(p->name)))
        return false;
    p->kind = info.kind;
    p->allowsNull = info.allowsNull;
    p->allowsEditing = info.allowsEditing;
    p->allowsMultiple = info.allowsMultiple;
    p->partOfGroup = info.partOfGroup;
    p->groupNumber = info.groupNumber;
    p->mutuallyExclusiveGroup = info.mutuallyExclusiveGroup;
    return true;
}

std::optional<PickListOptions> PrintEngine::parameterPickList(int job, const QString &name, const QString &reportName)
{
    const ReportParameter *p = parameterNamed(job, name, reportName);
    if (!p)
        return std::nullopt;
    return PickListOptions{p->showDescriptionsOnly, p->pickListSort, p->sortOnDescriptions};
}

bool PrintEngine::setParameterPickList(int job, const QString &name, const QString &reportName, const PickListOptions &options)
{
    if (!changeable(job))
        return false;
    ReportParameter *p = parameterNamed(job, name, reportName);
    if (!p)
        return false;
    if (!names::pickListSort.contains(options.sort)) {
        fail(job, InvalidValue, QStringLiteral("Parameter %1: pick-list sort %2 is not 0..4").arg(p->name).arg(int(options.sort)));
        return false;
    }
    p->showDescriptionsOnly = options.showDescriptionsOnly;
    p->pickListSort = options.sort;
    p->sortOnDescriptions = options.sortOnDescriptions;
    return true;
}

int PrintEngine::parameterDefaultValueCount(int job, const QString &name, const QString &reportName)
{
    const ReportParameter *p = parameterNamed(job, name, reportName);
    // -1 for an unknown parameter, so it cannot be taken for an empty default list.
    return p ? int(p->defaults.size()) : -1;
}

std::optional<TypedValue> PrintEngine::parameterDefaultValue(int job, const QString &name, const QString &reportName, int index)
{
    const ReportParameter *p = parameterNamed(job, name, reportName);
    if (!p)
        return std::nullopt;
    if (index < 0 || index >= p->defaults.size()) {
        fail(job, IndexOutOfRange, QStringLiteral("Parameter %1 has no default value %2").arg(p->name).arg(index));
        return std::nullopt;
    }
    return TypedValue{p->type, p->defaults.at(index).value};
}

std::optional<QString> PrintEngine::parameterValueDescription(int job, const QString &name, const QString &reportName, int index)
{
    const ReportParameter *p = parameterNamed(job, name, reportName);
    if (!p)
        return std::nullopt;
    if (index < 0 || index >= p->defaults.size()) {
        fail(job, IndexOutOfRange, QStringLiteral("Parameter %1 has no default value %2").arg(p->name).arg(index));
        return std::nullopt;
    }
    return p->defaults.at(index).description;
}

// Gives the value to store, or nullopt with InvalidValue recorded on the job. A null non-text
// value becomes a null QVariant when the parameter allows null; a null QString is not a null value
// and goes on to conversion.
std::optional<QVariant> PrintEngine::checkedValue(int job, const ReportParameter &p, const TypedValue &value)
{
    const auto refuse = [&](const QString &why) {
        fail(job, InvalidValue, QStringLiteral("Parameter %1: %2").arg(p.name, why));
        return std::nullopt;
    };
    if (value.value.isNull() && value.value.typeId() != QMetaType::QString) {
        if (!p.allowsNull)
            return refuse(QStringLiteral("does not allow a null value"));
        return QVariant();
    }
    const std::optional<TypedValue> v = TypedValue::converted(p.type, value.value);
    if (!v)
        return refuse(QStringLiteral("\"%1\" is not %2").arg(value.value.toString(), typeName(p.type)));
    // Limits measure numbers by value and texts by length, with bounds inclusive: with minimum 1
    // and maximum 5, "abcdef" (length 6) is refused. Other types are not limited.
    if (p.limited) {
        const bool number = p.type == TypedValue::Type::Number || p.type == TypedValue::Type::Currency;
        const double measure = number ? v->value.toDouble()
                             : p.type == TypedValue::Type::String ? double(v->value.toString().size()) : 0;
        if ((number || p.type == TypedValue::Type::String) && (measure < p.minimum || measure > p.maximum))
            return refuse(QStringLiteral("\"%1\" lies outside the limits %2 to %3")
                              .arg(value.value.toString()).arg(p.minimum).arg(p.maximum));
    }
    return v->value;
}

bool PrintEngine::addParameterDefaultValue(int job, const QString &name, const QString &reportName, const TypedValue &value,
                                           const QString &description)
{
    if (!changeable(job))
        return false;
    ReportParameter *p = parameterNamed(job, name, reportName);
    if (!p)
        return false;
    const std::optional<QVariant> v = checkedValue(job, *p, value);
    if (!v)
        return false;
    // Stores the converted value, so a default given as text "12" for a number parameter is kept
    // as 12.0.
    p->defaults << ParameterValue{*v, description};
    return true;
}

bool PrintEngine::deleteParameterDefaultValue(int job, const QString &name, const QString &reportName, int index)
{
    if (!changeable(job))
        return false;
    ReportParameter *p = parameterNamed(job, name, reportName);
    if (!p)
        return false;
    if (index < 0 || index >= p->defaults.size()) {
        fail(job, IndexOutOfRange, QStringLiteral("Parameter %1 has no default value %2").arg(p->name).arg(index));
        return false;
    }
    p->defaults.removeAt(index);
    return true;
}

bool PrintEngine::clearParameterCurrentValues(int job, const QString &name, const QString &reportName)
{
    if (!changeable(job))
        return false;
    ReportParameter *p = parameterNamed(job, name, reportName);
    if (!p)
        return false;
    // Values, ranges and the single current value are all cleared, leaving room for a new value on
    // a single-value parameter.
    p->currentValues.clear();
    p->currentRanges.clear();
    p->currentValue.reset();
    return true;
}

// A parameter without multiple values takes one current value or one range in all; a second one of
// either kind is refused.
bool PrintEngine::roomForCurrent(int job, const ReportParameter &p)
{
    if (p.allowsMultiple || (p.currentValues.isEmpty() && p.currentRanges.isEmpty()))
        return true;
    fail(job, InvalidValue, QStringLiteral("Parameter %1 does not allow multiple values").arg(p.name));
    return false;
}

bool PrintEngine::addParameterCurrentValue(int job, const QString &name, const QString &reportName, const TypedValue &value)
{
    if (!changeable(job))
        return false;
    ReportParameter *p = parameterNamed(job, name, reportName);
    if (!p)
        return false;
    if (p->kind == ReportParameter::ValueKind::Range) {
        fail(job, InvalidValue, QStringLiteral("Parameter %1 takes ranges only").arg(p->name));
        return false;
    }
    if (!roomForCurrent(job, *p))
        return false;
    const std::optional<QVariant> v = checkedValue(job, *p, value);
    if (!v)
        return false;
    p->currentValues << *v;
    // The first value added becomes the parameter's single current value; later values leave it as
    // it is.
    if (!p->currentValue)
        p->currentValue = *v;
    return true;
}

// rangeInfo is a set of bound flags: a bound named by a no-bound flag is neither checked nor
// stored, and an include flag counts only for a bound that is present, so NoUpperBound with
// IncludeUpperBound gives includeEnd false.
bool PrintEngine::addParameterCurrentRange(int job, const QString &name, const QString &reportName, const TypedValue &start,
                                           const TypedValue &end, int rangeInfo)
{
    if (!changeable(job))
        return false;
    ReportParameter *p = parameterNamed(job, name, reportName);
    if (!p)
        return false;
    if (p->kind == ReportParameter::ValueKind::Discrete) {
        fail(job, InvalidValue, QStringLiteral("Parameter %1 takes discrete values only").arg(p->name));
        return false;
    }
    // The flags fit in 0 to 15; any other value is refused before anything is checked.
    if (rangeInfo < 0 || rangeInfo > 15) {
        fail(job, InvalidValue, QStringLiteral("Parameter %1: range information %2 is not 0..15").arg(p->name).arg(rangeInfo));
        return false;
    }
    if (!roomForCurrent(job, *p))
        return false;
    ParameterRange range;
    if (!(rangeInfo & NoLowerBound)) {
        range.start = checkedValue(job, *p, start);
        if (!range.start)
            return false;
    }
    if (!(rangeInfo & NoUpperBound)) {
        range.end = checkedValue(job, *p, end);
        if (!range.end)
            return false;
    }
    range.includeStart = range.start && (rangeInfo & IncludeLowerBound);
    range.includeEnd = range.end && (rangeInfo & IncludeUpperBound);
    p->currentRanges << range;
    return true;
}

// ---------------------------------------------------------------- graphs

std::array<int, 13> GraphOptions::values() const
{
    // Thirteen options in a fixed order; fromValues() and the limits::graphOptions table use the
    // same order.
    return {blackAndWhite, showLegend, legendPosition, pieSize, detachedPieSlice, barSize, verticalBars,
            markerSize, markerShape, dataPoints, dataValueFormat, viewingAngle, legendLayout};
}

GraphOptions GraphOptions::fromValues(const std::array<int, 13> &v)
{
    return {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12]};
}

const std::array<int, 13> &GraphOptions::maxima()
{
    // Built once, on the first call, from the limits table.
    static const std::array<int, 13> m = [] {
        std::array<int, 13> maxima{};
        for (std::size_t i = 0; i < maxima.size(); ++i)
            maxima[i] = int(limits::graphOptions[i].limit.max);
        return maxima;
    }();
    return m;
}

bool PrintEngine::within(int job, const Limit &limit, qint64 value, const QString &where, bool forRun)
{
    // forRun picks the run limit over the plain one, and the failure message reads "where: phrase,
    // found value".
    if (forRun ? limit.holdsForRun(value) : limit.holds(value))
        return true;
    fail(job, InvalidValue, QStringLiteral("%1: %2, found %3").arg(where, forRun ? limit.runPhrase() : limit.phrase()).arg(value));
    return false;
}

ReportGraph *PrintEngine::graphAt(int job, int code, int position)
{
    QV_JOB_OR(nullptr)
    const int i = j->report().sectionIndex(code);
    if (i < 0) {
        fail(job, NoSuchSection, QStringLiteral("The report has no section %1").arg(code));
        return nullptr;
    }
    // position indexes the section's own graph list, whose entries are indexes into the report's
    // graphs.
    const QList<int> &graphs = j->report().sections.at(i).graphs;
    if (position < 0 || position >= graphs.size()) {
        fail(job, NoSuchGraph, QStringLiteral("Section %1 has no graph %2; it has %3").arg(code).arg(position).arg(graphs.size()));
        return nullptr;
    }
    return &j->report().graphs[graphs.at(position)];
}

bool PrintEngine::graphKind(int job, int kind, const char *what)
{
    // Graph text and font types both run from 0 to 7; what names which of the two failed.
    if (kind >= 0 && kind <= 7)
        return true;
    fail(job, InvalidValue, QStringLiteral("No graph %1 type %2; the types are 0 to 7").arg(QLatin1String(what)).arg(kind));
    return false;
}

std::optional<GraphTypeInfo> PrintEngine::graphType(int job, int code, int position)
{
    if (const ReportGraph *g = graphAt(job, code, position))
        return GraphTypeInfo{g->type, g->subtype};
    return std::nullopt;
}

bool PrintEngine::setGraphType(int job, int code, int position, const GraphTypeInfo &info)
{
    if (!changeable(job))
        return false;
    ReportGraph *g = graphAt(job, code, position);
    if (!g)
        return false;
    // An empty subtype list means the type is unknown, which gets its own message before the
    // subtype check.
    const QList<int> subtypes = graphSubtypes(info.type);
    if (subtypes.isEmpty()) {
        fail(job, InvalidValue, QStringLiteral("%1 is not a graph type").arg(info.type));
        return false;
    }
    if (!subtypes.contains(info.subtype)) {
        fail(job, InvalidValue, QStringLiteral("%1 is not a subtype of graph type %2").arg(info.subtype).arg(info.type));
        return false;
    }
    g->type = info.type;
    g->subtype = info.subtype;
    return true;
}

std::optional<GraphOptions> PrintEngine::graphOptions(int job, int code, int position)
{
    if (const ReportGraph *g = graphAt(job, code, position))
        return GraphOptions::fromValues(g->options);
    return std::nullopt;
}

bool PrintEngine::setGraphOptions(int job, int code, int position, const GraphOptions &options)
{
    if (!changeable(job))
        return false;
    ReportGraph *g = graphAt(job, code, position);
    if (!g)
        return false;
    // All 13 values are checked before any is stored, so a failing option leaves the graph
    // unchanged.
    const std::array<int, 13> values = options.values();
    for (std::size_t i = 0; i < values.size(); ++i) {
        const limits::GraphOption &option = limits::graphOptions[i];
        if (!within(job, option.limit, values[i], QStringLiteral("Graph options"), true))
            return false;
    }
    g->options = values;
    return true;
}

std::optional<GraphAxisInfo> PrintEngine::graphAxes(int job, int code, int position)
{
    if (const ReportGraph *g = graphAt(job, code, position))
        return GraphAxisInfo{g->groupGridLines, g->y, g->y2, g->series};
    return std::nullopt;
}

bool PrintEngine::setGraphAxes(int job, int code, int position, const GraphAxisInfo &axes)
{
    if (!changeable(job))
        return false;
    ReportGraph *g = graphAt(job, code, position);
    if (!g)
        return false;
    if (!within(job, limits::gridLines, axes.groupGridLines, QStringLiteral("Graph axes groupGridLines"), true))
        return false;
    // The y, y2 and series axes are checked alike, each error naming its axis and field.
    const std::pair<const char *, const GraphAxis *> valueAxes[] = {{"y", &axes.y}, {"y2", &axes.y2}, {"series", &axes.series}};
    for (const auto &[name, a] : valueAxes) {
        const QString where = QStringLiteral("Graph axes %1 ").arg(QLatin1String(name));
        if (!within(job, limits::gridLines, a->gridLines, where + QStringLiteral("gridLines"), true)
            || !within(job, limits::numberFormat, a->numberFormat, where + QStringLiteral("numberFormat"), true)
            || !within(job, limits::divisions, a->divisions, where + QStringLiteral("divisions"), true))
            return false;
        // Infinite or NaN minimum and maximum values are refused; min is not compared with max.
        if (!std::isfinite(a->min) || !std::isfinite(a->max)) {
            fail(job, InvalidValue, where + QStringLiteral("range: expected a finite minimum and maximum"));
            return false;
        }
    }
    g->groupGridLines = axes.groupGridLines;
    g->y = axes.y;
    g->y2 = axes.y2;
    g->series = axes.series;
    return true;
}

std::optional<QString> PrintEngine::graphText(int job, int code, int position, int textType)
{
    const ReportGraph *g = graphAt(job, code, position);
    if (!g || !graphKind(job, textType, "text"))
        return std::nullopt;
    return g->texts[textType];
}

bool PrintEngine::setGraphText(int job, int code, int position, int textType, const QString &text)
{
    if (!changeable(job))
        return false;
    ReportGraph *g = graphAt(job, code, position);
    if (!g || !graphKind(job, textType, "text"))
        return false;
    // The length is checked against the plain text limit, not the run limit.
    if (!within(job, limits::graphText, text.size(), QStringLiteral("Graph text %1 length").arg(textType)))
        return false;
    g->texts[textType] = text;
    return true;
}

std::optional<GraphFont> PrintEngine::graphFont(int job, int code, int position, int fontType)
{
    const ReportGraph *g = graphAt(job, code, position);
    if (!g || !graphKind(job, fontType, "font"))
        return std::nullopt;
    return g->fonts[fontType];
}

bool PrintEngine::setGraphFont(int job, int code, int position, int fontType, const GraphFont &font)
{
    if (!changeable(job))
        return false;
    ReportGraph *g = graphAt(job, code, position);
    if (!g || !graphKind(job, fontType, "font"))
        return false;
    // Every font field is checked against its run limit, the face by length, before the font is
    // stored.
    const struct
    {
        const char *key;
        qint64 value;
        const Limit &limit;
    } checks[] = {
        {"face length", font.face.size(), limits::fontFace}, {"size", font.pointSize, limits::fontSize},
        {"weight", font.weight, limits::fontWeight},         {"colour", font.colour, limits::colour},
        {"pitch", font.pitch, limits::pitch},                {"charset", font.charset, limits::charset},
        {"twips", font.twips, limits::twips},
    };
    for (const auto &c : checks)
        if (!within(job, c.limit, c.value, QStringLiteral("Graph font %1").arg(QLatin1String(c.key)), true))
            return false;
    g->fonts[fontType] = font;
    return true;
}

#undef QV_JOB_OR

} // namespace qv::pe

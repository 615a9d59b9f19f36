/*
 * Puts a print engine object behind functions named after print engine calls, most of them bound
 * to the one job number in printJob. Calls go through record(), answer(), check(), checkCount() or
 * checkValue(). These store the function name and result code in lastCall, and all but answer()
 * throw that record when the engine reports failure. openJob() must run first: it builds its own
 * exception with a longer text and rejects numbers outside 1..0xFFFF. closeJob() cancels an
 * unfinished job, closes it and clears printJob even when that fails.
 */
#include "crwcalls.h"

#include <cstring>
#include <stdexcept>

namespace qv {

using namespace pe;

// Only a reference is kept, so the engine must outlive this object.
TcrwCalls::TcrwCalls(PrintEngine &engine) : m_pe(engine) {}

TcrwCalls::~TcrwCalls() = default;

// Each call overwrites lastCall and clears its detail, so after a throw it describes the failing
// call alone.
void TcrwCalls::record(const char *function, int code)
{
    lastCall.function = QString::fromLatin1(function);
    lastCall.detail.clear();
    lastCall.code = code;
}

bool TcrwCalls::answer(const char *function, bool succeeded)
{
    // Success is recorded as code 1, failure as 0.
    record(function, succeeded ? 1 : 0);
    return succeeded;
}

void TcrwCalls::check(const char *function, bool succeeded)
{
    // The throw copies lastCall, so the caught exception keeps its function and code after later
    // calls.
    if (!answer(function, succeeded))
        throw lastCall;
}

int TcrwCalls::checkCount(const char *function, int count)
{
    record(function, count);
    // Only -1 is a failure; 0 is a valid empty count.
    if (count == -1)
        throw lastCall;
    return count;
}

template<typename T>
T TcrwCalls::checkValue(const char *function, std::optional<T> &&value)
{
    // An empty optional throws here, so the dereference below is reached only with a value.
    check(function, value.has_value());
    return std::move(*value);
}

// ---------------------------------------------------------------- jobs

int TcrwCalls::callOpenPrintJob(const QString &path)
{
    // Opening takes no job number; openJob() turns whatever this throws into a TcrwException.
    return m_pe.openJob(path);
}

std::uint16_t TcrwCalls::openJob(const QString &path)
{
    // Built here instead of taken from lastCall, which opening leaves unchanged.
    TcrwException call(QStringLiteral("PEOpenPrintJob"));
    QString fault;
    int job = 0;
    try {
        job = callOpenPrintJob(path);
    } catch (const std::domain_error &) {
        fault = QStringLiteral("Invalid Operation");
    } catch (const std::range_error &) {
        fault = QStringLiteral("Invalid Operation");
    } catch (const std::overflow_error &) {
        fault = QStringLiteral("Invalid Operation");
    } catch (const std::underflow_error &) {
        fault = QStringLiteral("Invalid Operation");
    } catch (...) {
        fault = QStringLiteral("Unknown Error");
    }
    if (!fault.isEmpty()) {
        // The detail holds several lines: the internal error, the fault text, then the advice.
        call.detail = QStringLiteral("Print Engine Internal Error\n") + fault
                      + QStringLiteral("\nUnable to open report\n\nSee help for possible causes");
        throw call;
    }
    // Job numbers are 16-bit; a number that does not fit is no job.
    call.code = job;
    // Zero and negatives are failures. E.g. 70000 does not fit 16 bits, so that job is closed on
    // the engine before throwing, and printJob keeps its old value.
    if (job <= 0 || job > 0xFFFF) {
        if (job > 0xFFFF)
            m_pe.closeJob(job);
        throw call;
    }
    // This 16-bit number is the job every later call is made on.
    printJob = static_cast<std::uint16_t>(job);
    return printJob;
}

bool TcrwCalls::closeJob()
{
    // With no job there is nothing to close, and closing counts as done.
    if (printJob == 0)
        return true;
    bool closed = false;
    try {
        // A job not started or still running is cancelled first; a failed cancel is only recorded
        // and does not stop the close.
        const JobStatus status = PEGetJobStatus();
        if (status == JobStatus::NotStarted || status == JobStatus::InProgress)
            PECancelPrintJob();
        // Throws through check() on failure, which the catch turns into a false result.
        PEClosePrintJob();
        closed = true;
    } catch (...) {
        // Closing goes on whatever failed: the job number is given up.
    }
    // Cleared in every case, so a second closeJob() returns true at once.
    printJob = 0;
    return closed;
}

void TcrwCalls::PEClosePrintJob()
{
    check("PEClosePrintJob", m_pe.closeJob(printJob));
}

JobStatus TcrwCalls::PEGetJobStatus(JobInfo *info)
{
    // The status is recorded as its integer value; nothing is thrown here.
    const JobStatus status = m_pe.jobStatus(printJob, info);
    record("PEGetJobStatus", int(status));
    return status;
}

bool TcrwCalls::PECancelPrintJob()
{
    return answer("PECancelPrintJob", m_pe.cancelJob(printJob));
}

// ---------------------------------------------------------------- errors and texts

int TcrwCalls::PEGetErrorCode()
{
    // Read from the engine without recording, so lastCall still names the call that failed.
    return m_pe.errorCode(printJob);
}

QString TcrwCalls::PEGetErrorText()
{
    return PEGetHandleString(m_pe.errorText(printJob));
}

QString TcrwCalls::PEGetHandleString(const QString &text)
{
    // The buffer only grows: texts of 10 and then 4 units reuse the 10-unit buffer, copying 4.
    const qsizetype needed = text.size();
    if (needed > m_scratchCapacity) {
        m_scratch = std::make_unique<char16_t[]>(size_t(needed));
        m_scratchCapacity = needed;
    }
    if (needed > 0)
        std::memcpy(m_scratch.get(), text.utf16(), size_t(needed) * sizeof(char16_t));
    // The QString copies the buffer, so a later call reusing the buffer doesn't change a text
    // already returned. An empty text gives an empty string.
    return QString(reinterpret_cast<const QChar *>(m_scratch.get()), needed);
}

// ---------------------------------------------------------------- formulas

std::optional<QString> TcrwCalls::PEGetFormula(const QString &name)
{
    // A missing formula is not an error here; the engine's error code decides.
    const std::optional<QString> text = m_pe.formula(printJob, name);
    if (!answer("PEGetFormula", text.has_value())) {
        // Not found gives nullopt; any other failure throws lastCall, which answer() has just
        // filled.
        if (m_pe.errorCode(printJob) == FormulaNotFound)
            return std::nullopt;
        throw lastCall;
    }
    return PEGetHandleString(*text);
}

void TcrwCalls::PESetFormula(const QString &name, const QString &text)
{
    check("PESetFormula", m_pe.setFormula(printJob, name, text));
}

QString TcrwCalls::PEGetSelectionFormula()
{
    // checkValue() throws on an empty result, so only a text reaches PEGetHandleString().
    return PEGetHandleString(checkValue("PEGetSelectionFormula", m_pe.selectionFormula(printJob)));
}

void TcrwCalls::PESetSelectionFormula(const QString &text)
{
    check("PESetSelectionFormula", m_pe.setSelectionFormula(printJob, text));
}

QString TcrwCalls::PEGetGroupSelectionFormula()
{
    return PEGetHandleString(checkValue("PEGetGroupSelectionFormula", m_pe.groupSelectionFormula(printJob)));
}

void TcrwCalls::PESetGroupSelectionFormula(const QString &text)
{
    check("PESetGroupSelectionFormula", m_pe.setGroupSelectionFormula(printJob, text));
}

void TcrwCalls::PECheckFormula(const QString &name)
{
    check("PECheckFormula", m_pe.checkFormula(printJob, name));
}

bool TcrwCalls::PECheckSelectionFormula()
{
    // A formula that fails its check comes back as false instead of a throw.
    return answer("PECheckSelectionFormula", m_pe.checkSelectionFormula(printJob));
}

bool TcrwCalls::PECheckGroupSelectionFormula()
{
    return answer("PECheckGroupSelectionFormula", m_pe.checkGroupSelectionFormula(printJob));
}

// ---------------------------------------------------------------- saved data

bool TcrwCalls::PEHasSavedData()
{
    // The optional's presence is the success; its value is the answer.
    return checkValue("PEHasSavedData", m_pe.hasSavedData(printJob));
}

void TcrwCalls::PEDiscardSavedData()
{
    check("PEDiscardSavedData", m_pe.discardSavedData(printJob));
}

// ---------------------------------------------------------------- structure

int TcrwCalls::PEGetNGroups()
{
    return checkCount("PEGetNGroups", m_pe.groupCount(printJob));
}

int TcrwCalls::PEGetNSections()
{
    return checkCount("PEGetNSections", m_pe.sectionCount(printJob));
}

int TcrwCalls::PEGetSectionCode(int index)
{
    // Code 0 is no section and throws; any other value is returned.
    const int code = m_pe.sectionCode(printJob, index);
    record("PEGetSectionCode", code);
    if (code == 0)
        throw lastCall;
    return code;
}

SectionFormat TcrwCalls::PEGetAreaFormat(int code)
{
    return checkValue("PEGetAreaFormat", m_pe.areaFormat(printJob, code));
}

SectionFormat TcrwCalls::PEGetSectionFormat(int code)
{
    return checkValue("PEGetSectionFormat", m_pe.sectionFormat(printJob, code));
}

void TcrwCalls::PESetAreaFormat(int code, const SectionFormat &format)
{
    check("PESetAreaFormat", m_pe.setAreaFormat(printJob, code, format));
}

void TcrwCalls::PESetSectionFormat(int code, const SectionFormat &format)
{
    check("PESetSectionFormat", m_pe.setSectionFormat(printJob, code, format));
}

// ---------------------------------------------------------------- groups and sorting

GroupOptions TcrwCalls::PEGetGroupOptions(int groupNo)
{
    return checkValue("PEGetGroupOptions", m_pe.groupOptions(printJob, groupNo));
}

void TcrwCalls::PESetGroupOptions(int groupNo, const GroupOptions &options)
{
    check("PESetGroupOptions", m_pe.setGroupOptions(printJob, groupNo, options));
}

void TcrwCalls::PESetGroupCondition(int code, const QString &field, int condition, SortDirection direction)
{
    check("PESetGroupCondition", m_pe.setGroupCondition(printJob, code, field, condition, direction));
}

int TcrwCalls::PEGetNGroupSortFields()
{
    return checkCount("PEGetNGroupSortFields", m_pe.groupSortFieldCount(printJob));
}

void TcrwCalls::PEDeleteNthGroupSortField(int index)
{
    check("PEDeleteNthGroupSortField", m_pe.deleteGroupSortField(printJob, index));
}

void TcrwCalls::PESetNthGroupSortField(int index, const QString &field, SortDirection direction)
{
    check("PESetNthGroupSortField", m_pe.setGroupSortField(printJob, index, field, direction));
}

void TcrwCalls::PESetNthSortField(int index, const QString &field, SortDirection direction)
{
    check("PESetNthSortField", m_pe.setSortField(printJob, index, field, direction));
}

// ---------------------------------------------------------------- graphs

GraphTypeInfo TcrwCalls::PEGetGraphTypeInfo(int code, int position)
{
    return checkValue("PEGetGraphTypeInfo", m_pe.graphType(printJob, code, position));
}

int TcrwCalls::countGraphs(int code)
{
    int n = 0;
    // Probes positions from 0 until the engine has no graph; e.g. graphs at 0 and 1 give 2, none
    // gives 0. Each probe overwrites lastCall, so afterwards it holds the failed probe with code
    // 0.
    while (answer("PEGetGraphTypeInfo", m_pe.graphType(printJob, code, n).has_value()))
        ++n;
    return n;
}

GraphOptions TcrwCalls::PEGetGraphOptionInfo(int code, int position)
{
    return checkValue("PEGetGraphOptionInfo", m_pe.graphOptions(printJob, code, position));
}

GraphAxisInfo TcrwCalls::PEGetGraphAxisInfo(int code, int position)
{
    return checkValue("PEGetGraphAxisInfo", m_pe.graphAxes(printJob, code, position));
}

QString TcrwCalls::PEGetGraphTextInfo(int code, int position, int textType)
{
    return PEGetHandleString(checkValue("PEGetGraphTextInfo", m_pe.graphText(printJob, code, position, textType)));
}

GraphFont TcrwCalls::PEGetGraphFontInfo(int code, int position, int fontType)
{
    return checkValue("PEGetGraphFontInfo", m_pe.graphFont(printJob, code, position, fontType));
}

void TcrwCalls::PESetGraphTypeInfo(int code, int position, const GraphTypeInfo &info)
{
    check("PESetGraphTypeInfo", m_pe.setGraphType(printJob, code, position, info));
}

void TcrwCalls::PESetGraphOptionInfo(int code, int position, const GraphOptions &options)
{
    check("PESetGraphOptionInfo", m_pe.setGraphOptions(printJob, code, position, options));
}

void TcrwCalls::PESetGraphAxisInfo(int code, int position, const GraphAxisInfo &axes)
{
    check("PESetGraphAxisInfo", m_pe.setGraphAxes(printJob, code, position, axes));
}

void TcrwCalls::PESetGraphTextInfo(int code, int position, int textType, const QString &text)
{
    check("PESetGraphTextInfo", m_pe.setGraphText(printJob, code, position, textType, text));
}

void TcrwCalls::PESetGraphFontInfo(int code, int position, int fontType, const GraphFont &font)
{
    check("PESetGraphFontInfo", m_pe.setGraphFont(printJob, code, position, fontType, font));
}

// ---------------------------------------------------------------- tables

int TcrwCalls::PEGetNTables()
{
    return checkCount("PEGetNTables", m_pe.tableCount(printJob));
}

TableLocation TcrwCalls::PEGetNthTableLocation(int table)
{
    return checkValue("PEGetNthTableLocation", m_pe.tableLocation(printJob, table));
}

TableLogon TcrwCalls::PEGetNthTableLogOnInfo(int table)
{
    return checkValue("PEGetNthTableLogOnInfo", m_pe.tableLogon(printJob, table));
}

TableSession TcrwCalls::PEGetNthTableSessionInfo(int table)
{
    return checkValue("PEGetNthTableSessionInfo", m_pe.tableSession(printJob, table));
}

void TcrwCalls::PESetNthTableLocation(int table, const TableLocation &location)
{
    check("PESetNthTableLocation", m_pe.setTableLocation(printJob, table, location));
}

void TcrwCalls::PESetNthTableLogOnInfo(int table, const TableLogon &logon, bool propagate)
{
    check("PESetNthTableLogOnInfo", m_pe.setTableLogon(printJob, table, logon, propagate));
}

void TcrwCalls::PESetNthTableSessionInfo(int table, const TableSession &session, bool propagate)
{
    check("PESetNthTableSessionInfo", m_pe.setTableSession(printJob, table, session, propagate));
}

bool TcrwCalls::PETestNthTableConnectivity(int table)
{
    // A failed connection test comes back as false, not as a throw.
    return answer("PETestNthTableConnectivity", m_pe.testTableConnectivity(printJob, table));
}

// ---------------------------------------------------------------- parameters

int TcrwCalls::PEGetNParameterFields()
{
    return checkCount("PEGetNParameterFields", m_pe.parameterCount(printJob));
}

ParameterFieldInfo TcrwCalls::PEGetNthParameterField(int index)
{
    return checkValue("PEGetNthParameterField", m_pe.parameterField(printJob, index));
}

PickListOptions TcrwCalls::PEGetParameterPickListOption(const QString &name, const QString &reportName)
{
    return checkValue("PEGetParameterPickListOption", m_pe.parameterPickList(printJob, name, reportName));
}

ParameterValueInfo TcrwCalls::PEGetParameterValueInfo(const QString &name, const QString &reportName)
{
    return checkValue("PEGetParameterValueInfo", m_pe.parameterValueInfo(printJob, name, reportName));
}

int TcrwCalls::PEGetNParameterDefaultValues(const QString &name, const QString &reportName)
{
    // -1 throws, so a returned count of 0 means the parameter has no default values.
    return checkCount("PEGetNParameterDefaultValues", m_pe.parameterDefaultValueCount(printJob, name, reportName));
}

TypedValue TcrwCalls::PEGetNthParameterDefaultValue(const QString &name, const QString &reportName, int index)
{
    return checkValue("PEGetNthParameterDefaultValue", m_pe.parameterDefaultValue(printJob, name, reportName, index));
}

QString TcrwCalls::PEGetNthParameterValueDescription(const QString &name, const QString &reportName, int index)
{
    return PEGetHandleString(checkValue("PEGetNthParameterValueDescription",
                                        m_pe.parameterValueDescription(printJob, name, reportName, index)));
}

void TcrwCalls::PEClearParameterCurrentValuesAndRanges(const QString &name, const QString &reportName)
{
    check("PEClearParameterCurrentValuesAndRanges", m_pe.clearParameterCurrentValues(printJob, name, reportName));
}

void TcrwCalls::PEAddParameterCurrentValue(const QString &name, const QString &reportName, const TypedValue &value)
{
    check("PEAddParameterCurrentValue", m_pe.addParameterCurrentValue(printJob, name, reportName, value));
}

void TcrwCalls::PEAddParameterCurrentRange(const QString &name, const QString &reportName, const TypedValue &start,
                                           const TypedValue &end, int rangeInfo)
{
    check("PEAddParameterCurrentRange",
          m_pe.addParameterCurrentRange(printJob, name, reportName, start, end, rangeInfo));
}

} // namespace qv

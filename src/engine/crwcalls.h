#pragma once

// The wrapper layer over the print engine: one call per print engine function
// the report engine uses, each named after the function it wraps. Every
// wrapper records the function's name and result in lastCall and raises a
// copy of it as TcrwException when the call fails: a false result, -1 from a
// count, 0 from PEGetSectionCode or PEOpenPrintJob, or an empty answer.
//
// Never raised: the error calls, PEGetHandleString, PEGetJobStatus,
// PECancelPrintJob, PETestNthTableConnectivity, the two selection formula
// checks, and PEGetGraphTypeInfo while counting a section's graphs.
// PEGetFormula failing with error 510 means the formula does not exist: it
// answers nothing instead of raising.
//
// The error calls and PEGetHandleString are part of reporting and fetching a
// result; they leave lastCall as it is, so it still names the call that failed.

#include "engine/crwexception.h"
#include "printengine/api/printengine.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace qv {

class TcrwCalls
{
public:
    explicit TcrwCalls(pe::PrintEngine &engine);
    virtual ~TcrwCalls();
    TcrwCalls(const TcrwCalls &) = delete;
    TcrwCalls &operator=(const TcrwCalls &) = delete;

    pe::PrintEngine &printEngine() const { return m_pe; }

    //! The open print job, 0 when none is open.
    std::uint16_t printJob = 0;
    //! The last call made through the wrappers.
    TcrwException lastCall;

    // --- Jobs
    //! Opens a job on \a path with its own record (not lastCall): a fault that
    //! escapes the engine becomes the "Print Engine Internal Error" detail.
    //! Raises on a fault or a zero job number; printJob keeps its value then.
    std::uint16_t openJob(const QString &path);
    //! Asks the job's status, cancels a job not started or running, closes
    //! it. Failures are swallowed; printJob is 0 afterwards. True when the
    //! close succeeded or no job was open.
    bool closeJob();

    void PEClosePrintJob();
    pe::JobStatus PEGetJobStatus(pe::JobInfo *info = nullptr);
    bool PECancelPrintJob();

    // --- Errors and text transfer (never raised, lastCall untouched)
    int PEGetErrorCode();
    QString PEGetErrorText();
    //! Copies a text handed out by the engine through the scratch buffer.
    QString PEGetHandleString(const QString &text);
    qsizetype scratchCapacity() const { return m_scratchCapacity; }

    // --- Formulas
    //! The formula's text; nothing when the report has no such formula (510).
    std::optional<QString> PEGetFormula(const QString &name);
    void PESetFormula(const QString &name, const QString &text);
    QString PEGetSelectionFormula();
    void PESetSelectionFormula(const QString &text);
    QString PEGetGroupSelectionFormula();
    void PESetGroupSelectionFormula(const QString &text);
    //! Checks a formula; raises when it does not check.
    void PECheckFormula(const QString &name);
    //! Check the job's record and group selection formulas: false when they do
    //! not check, with the error on the job; never raised.
    bool PECheckSelectionFormula();
    bool PECheckGroupSelectionFormula();

    // --- Saved data
    bool PEHasSavedData();
    void PEDiscardSavedData();

    // --- Structure
    int PEGetNGroups();
    int PEGetNSections();
    int PEGetSectionCode(int index);
    pe::SectionFormat PEGetAreaFormat(int code);
    pe::SectionFormat PEGetSectionFormat(int code);
    void PESetAreaFormat(int code, const pe::SectionFormat &format);
    void PESetSectionFormat(int code, const pe::SectionFormat &format);

    // --- Groups and sorting
    pe::GroupOptions PEGetGroupOptions(int groupNo);
    void PESetGroupOptions(int groupNo, const pe::GroupOptions &options);
    void PESetGroupCondition(int code, const QString &field, int condition, pe::SortDirection direction);
    int PEGetNGroupSortFields();
    void PEDeleteNthGroupSortField(int index);
    void PESetNthGroupSortField(int index, const QString &field, pe::SortDirection direction);
    void PESetNthSortField(int index, const QString &field, pe::SortDirection direction);

    // --- Graphs, by section code and position in the section
    pe::GraphTypeInfo PEGetGraphTypeInfo(int code, int position);
    //! The number of graphs in a section: probes PEGetGraphTypeInfo at 0, 1, ...
    //! until it fails; that failure ends the count and is not raised.
    int countGraphs(int code);
    pe::GraphOptions PEGetGraphOptionInfo(int code, int position);
    pe::GraphAxisInfo PEGetGraphAxisInfo(int code, int position);
    QString PEGetGraphTextInfo(int code, int position, int textType);
    pe::GraphFont PEGetGraphFontInfo(int code, int position, int fontType);
    void PESetGraphTypeInfo(int code, int position, const pe::GraphTypeInfo &info);
    void PESetGraphOptionInfo(int code, int position, const pe::GraphOptions &options);
    void PESetGraphAxisInfo(int code, int position, const pe::GraphAxisInfo &axes);
    void PESetGraphTextInfo(int code, int position, int textType, const QString &text);
    void PESetGraphFontInfo(int code, int position, int fontType, const pe::GraphFont &font);

    // --- Tables
    int PEGetNTables();
    pe::TableLocation PEGetNthTableLocation(int table);
    pe::TableLogon PEGetNthTableLogOnInfo(int table);
    pe::TableSession PEGetNthTableSessionInfo(int table);
    void PESetNthTableLocation(int table, const pe::TableLocation &location);
    void PESetNthTableLogOnInfo(int table, const pe::TableLogon &logon, bool propagate);
    void PESetNthTableSessionInfo(int table, const pe::TableSession &session, bool propagate);
    bool PETestNthTableConnectivity(int table);

    // --- Parameters
    int PEGetNParameterFields();
    pe::ParameterFieldInfo PEGetNthParameterField(int index);
    pe::PickListOptions PEGetParameterPickListOption(const QString &name, const QString &reportName);
    pe::ParameterValueInfo PEGetParameterValueInfo(const QString &name, const QString &reportName);
    int PEGetNParameterDefaultValues(const QString &name, const QString &reportName);
    pe::TypedValue PEGetNthParameterDefaultValue(const QString &name, const QString &reportName, int index);
    QString PEGetNthParameterValueDescription(const QString &name, const QString &reportName, int index);
    void PEClearParameterCurrentValuesAndRanges(const QString &name, const QString &reportName);
    void PEAddParameterCurrentValue(const QString &name, const QString &reportName, const pe::TypedValue &value);
    void PEAddParameterCurrentRange(const QString &name, const QString &reportName, const pe::TypedValue &start,
                                    const pe::TypedValue &end, int rangeInfo);

protected:
    //! The engine's own open call; a seam for faults escaping the engine.
    virtual int callOpenPrintJob(const QString &path);

private:
    //! Records \a function and \a code in lastCall.
    void record(const char *function, int code);
    //! Records a call that answers success or failure without raising.
    bool answer(const char *function, bool succeeded);
    //! Records the call and raises when it failed.
    void check(const char *function, bool succeeded);
    int checkCount(const char *function, int count);
    template<typename T>
    T checkValue(const char *function, std::optional<T> &&value);

    pe::PrintEngine &m_pe;
    std::unique_ptr<char16_t[]> m_scratch;
    qsizetype m_scratchCapacity = 0;
};

} // namespace qv

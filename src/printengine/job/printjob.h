#pragma once

#include "printengine/model/reportdefinition.h"

#include <QString>

#include <atomic>
#include <functional>
#include <mutex>

namespace qv::pe {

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

//! One print job: its own copy of a report's model, its status and progress
//! counters, and the error its last failed call left.
//!
//! The thread that opened the job changes the report and the error; a run
//! reads its own copy of the report, taken when it starts. Status,
//! counters and a cancel request may be read and made from any thread: a
//! run on a worker thread counts and finishes while the windows ask how far
//! it got or ask it to stop. Whoever runs a job on another thread must be
//! done with it before the job is destroyed: closing a job cancels it, then
//! has to wait for its run to end.
class PrintJob
{
public:
    explicit PrintJob(ReportDefinition report);
    PrintJob(const PrintJob &) = delete;
    PrintJob &operator=(const PrintJob &) = delete;

    ReportDefinition &report() { return m_report; }
    const ReportDefinition &report() const { return m_report; }
    //! The report as its run reads it: a copy of report() taken by start(),
    //! so the run on its worker thread and the opening thread each have an
    //! object of their own (the model's lists are implicitly shared, so the
    //! copy is cheap).
    const ReportDefinition &runReport() const { return m_runReport; }

    JobStatus status() const { return m_status.load(std::memory_order_acquire); }
    //! The counters; each is read on its own, so a running job's counters may
    //! be a moment apart from each other.
    JobInfo info() const;

    //! Asks the job to stop, from any thread. A job not started or in
    //! progress becomes Cancelled, which a run in progress sees at its next
    //! record; a finished job stays as it is. The run's cancel hook, when one
    //! is set, is called too (a database query in progress stops).
    void cancel();
    bool isCancelled() const { return status() == JobStatus::Cancelled; }

    //! Whether a run may group and sum in the database when the report
    //! prints only summaries (on by default; the opening thread sets it
    //! before the run starts). Off, every run groups in its own process.
    bool sqlSummariesAllowed() const { return m_sqlSummaries; }
    void setSqlSummariesAllowed(bool allowed) { m_sqlSummaries = allowed; }

    // --- The run's side.
    //! NotStarted becomes InProgress, with runReport() taken from report();
    //! false when the job was cancelled first (or has run already). Called by
    //! the thread that changes the report.
    bool start();
    //! InProgress becomes \a status (Completed, Failed or Halted; any other
    //! status is ignored); a job cancelled meanwhile stays Cancelled.
    void finish(JobStatus status);
    void addRecordsRead(int n) { m_recordsRead.fetch_add(n, std::memory_order_relaxed); }
    void addRecordsSelected(int n) { m_recordsSelected.fetch_add(n, std::memory_order_relaxed); }
    void addRecordsPrinted(int n) { m_recordsPrinted.fetch_add(n, std::memory_order_relaxed); }
    void addPages(int n) { m_pages.fetch_add(n, std::memory_order_relaxed); }
    //! What cancel() calls besides marking the job, e.g. the record source's
    //! cancel(); empty to take it away, which the run does before what the hook
    //! reaches goes away. Called at once when the job is cancelled already.
    //! The hook runs under the job's lock: it must not call back into the job.
    void setCancelHook(std::function<void()> hook);

    // --- The last failure of a call on this job: the opening thread's, or
    // the run's, which the worker sets before it finishes the job. Safe from
    // any thread.
    int errorCode() const;
    QString errorText() const;
    void setError(int code, const QString &text);

private:
    ReportDefinition m_report;
    ReportDefinition m_runReport;
    bool m_sqlSummaries = true;
    std::atomic<JobStatus> m_status{JobStatus::NotStarted};
    std::atomic<int> m_recordsRead{0};
    std::atomic<int> m_recordsSelected{0};
    std::atomic<int> m_recordsPrinted{0};
    std::atomic<int> m_pages{0};
    //! Guards the error and the cancel hook.
    mutable std::mutex m_mutex;
    int m_errorCode = 0;
    QString m_errorText;
    std::function<void()> m_cancelHook;
};

} // namespace qv::pe

#include "printengine/job/printjob.h"

namespace qv::pe {

PrintJob::PrintJob(ReportDefinition report) : m_report(std::move(report)) {}

JobInfo PrintJob::info() const
{
    return JobInfo{m_recordsRead.load(std::memory_order_relaxed), m_recordsSelected.load(std::memory_order_relaxed),
                   m_recordsPrinted.load(std::memory_order_relaxed), m_pages.load(std::memory_order_relaxed)};
}

void PrintJob::cancel()
{
    JobStatus current = m_status.load(std::memory_order_acquire);
    while (current == JobStatus::NotStarted || current == JobStatus::InProgress) {
        if (m_status.compare_exchange_weak(current, JobStatus::Cancelled, std::memory_order_acq_rel))
            break;
    }
    if (current != JobStatus::NotStarted && current != JobStatus::InProgress && current != JobStatus::Cancelled)
        return; // it had ended: nothing runs that could be stopped
    std::lock_guard lock(m_mutex);
    if (m_cancelHook)
        m_cancelHook();
}

void PrintJob::setCancelHook(std::function<void()> hook)
{
    std::lock_guard lock(m_mutex);
    m_cancelHook = std::move(hook);
    // A cancel that came between the run's start and now still reaches the hook.
    if (m_cancelHook && isCancelled())
        m_cancelHook();
}

bool PrintJob::start()
{
    if (status() != JobStatus::NotStarted)
        return false;
    m_runReport = m_report; // before the status publishes it to the run
    JobStatus expected = JobStatus::NotStarted;
    return m_status.compare_exchange_strong(expected, JobStatus::InProgress, std::memory_order_acq_rel);
}

void PrintJob::finish(JobStatus status)
{
    // Only an end: a run never puts its job back to waiting or running.
    if (status != JobStatus::Completed && status != JobStatus::Failed && status != JobStatus::Halted)
        return;
    JobStatus expected = JobStatus::InProgress;
    m_status.compare_exchange_strong(expected, status, std::memory_order_acq_rel);
}

int PrintJob::errorCode() const
{
    std::lock_guard lock(m_mutex);
    return m_errorCode;
}

QString PrintJob::errorText() const
{
    std::lock_guard lock(m_mutex);
    return m_errorText;
}

void PrintJob::setError(int code, const QString &text)
{
    std::lock_guard lock(m_mutex);
    m_errorCode = code;
    m_errorText = text;
}

} // namespace qv::pe

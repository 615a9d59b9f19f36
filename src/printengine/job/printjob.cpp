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
            return;
    }
}

bool PrintJob::start()
{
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

void PrintJob::setError(int code, const QString &text)
{
    m_errorCode = code;
    m_errorText = text;
}

} // namespace qv::pe

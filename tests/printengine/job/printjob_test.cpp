/*
 * Tests PrintJob's status rules, its counters and error fields, and the copy of the report a run
 * takes when it starts. Other tests check it across threads: a cancel from another thread, counts
 * added from two threads at once, the cancel hook, and an error read while the run's thread sets
 * it. qv::test::waitUntil polls a condition so the main thread can wait for the worker thread.
 */
#include "printengine/job/printjob.h"

#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

using namespace qv::pe;

TEST(PrintJob, StatusFollowsTheRunAndACancel)
{
    // Each case brings a fresh job to a state, checks its status, cancels it, and checks again. A
    // cancel changes only a job that has not ended; a completed, failed or halted job keeps its
    // status.
    const struct
    {
        const char *name;
        std::function<void(PrintJob &)> before;
        JobStatus beforeCancel;
        JobStatus afterCancel;
    } cases[] = {
        {"not started", [](PrintJob &) {}, JobStatus::NotStarted, JobStatus::Cancelled},
        {"in progress", [](PrintJob &j) { j.start(); }, JobStatus::InProgress, JobStatus::Cancelled},
        {"completed", [](PrintJob &j) { j.start(); j.finish(JobStatus::Completed); }, JobStatus::Completed, JobStatus::Completed},
        {"failed", [](PrintJob &j) { j.start(); j.finish(JobStatus::Failed); }, JobStatus::Failed, JobStatus::Failed},
        {"halted", [](PrintJob &j) { j.start(); j.finish(JobStatus::Halted); }, JobStatus::Halted, JobStatus::Halted},
        {"cancelled", [](PrintJob &j) { j.cancel(); }, JobStatus::Cancelled, JobStatus::Cancelled},
    };
    for (const auto &c : cases) {
        PrintJob job(ReportDefinition{});
        c.before(job);
        EXPECT_EQ(job.status(), c.beforeCancel) << c.name;
        job.cancel();
        EXPECT_EQ(job.status(), c.afterCancel) << c.name;
        EXPECT_EQ(job.isCancelled(), c.afterCancel == JobStatus::Cancelled) << c.name;
    }

    PrintJob cancelled(ReportDefinition{});
    cancelled.cancel();
    // start() returns false for a job cancelled before it ran, and also for a second start of a
    // running job.
    EXPECT_FALSE(cancelled.start()) << "a job cancelled before it ran does not start";
    PrintJob running(ReportDefinition{});
    ASSERT_TRUE(running.start());
    EXPECT_FALSE(running.start());
    running.cancel();
    // finish() after a cancel does not overwrite the Cancelled status.
    running.finish(JobStatus::Completed);
    EXPECT_EQ(running.status(), JobStatus::Cancelled) << "a run that ends after a cancel stays cancelled";

    // Each status here is not an end state, so finish() ignores it and the job stays InProgress.
    for (const JobStatus notAnEnd : {JobStatus::None, JobStatus::NotStarted, JobStatus::InProgress, JobStatus::Cancelled}) {
        PrintJob job(ReportDefinition{});
        ASSERT_TRUE(job.start());
        job.finish(notAnEnd);
        EXPECT_EQ(job.status(), JobStatus::InProgress) << "finish takes only an end, not " << int(notAnEnd);
    }
}

TEST(PrintJob, CountersAndErrors)
{
    ReportDefinition report;
    report.title = QStringLiteral("Counted");
    PrintJob job(report);
    EXPECT_EQ(job.report().title, QStringLiteral("Counted"));
    EXPECT_EQ(job.info().recordsRead, 0);
    job.addRecordsRead(5);
    job.addRecordsSelected(3);
    job.addRecordsPrinted(2);
    job.addPages(1);
    const JobInfo info = job.info();
    EXPECT_EQ(info.recordsRead, 5);
    EXPECT_EQ(info.recordsSelected, 3);
    EXPECT_EQ(info.recordsPrinted, 2);
    EXPECT_EQ(info.pages, 1);

    // A job with no error reports code 0.
    EXPECT_EQ(job.errorCode(), 0);
    job.setError(505, QStringLiteral("too long"));
    EXPECT_EQ(job.errorCode(), 505);
    EXPECT_EQ(job.errorText(), QStringLiteral("too long"));
}

TEST(PrintJob, ARunReadsTheReportAsItWasWhenItStarted)
{
    ReportDefinition report;
    report.title = QStringLiteral("Before");
    PrintJob job(report);
    // report() gives write access to the definition. Only the copy taken at start() is what
    // runReport() returns, so edits made before start reach the run and edits made after do not.
    job.report().title = QStringLiteral("Changed before the start");
    ASSERT_TRUE(job.start());
    EXPECT_EQ(job.runReport().title, QStringLiteral("Changed before the start"));
    job.report().title = QStringLiteral("Changed while it runs");
    EXPECT_EQ(job.runReport().title, QStringLiteral("Changed before the start")) << "the run has a copy of its own";

    PrintJob cancelled(report);
    cancelled.cancel();
    EXPECT_FALSE(cancelled.start());
    // A job that never started has no run copy, so its title is empty.
    EXPECT_TRUE(cancelled.runReport().title.isEmpty()) << "no run, no copy";
}

TEST(PrintJob, ARunOnOneThreadSeesACancelFromAnother)
{
    PrintJob job(ReportDefinition{});
    ASSERT_TRUE(job.start());
    // The run counts records until it sees the cancel; it ends only then.
    int records = 0;
    std::thread run([&] {
        while (!job.isCancelled()) {
            job.addRecordsRead(1);
            ++records;
        }
        job.finish(JobStatus::Completed);
    });
    // Waiting for at least one count makes the cancel land while the loop runs, not before it
    // starts.
    EXPECT_TRUE(qv::test::waitUntil([&] { return job.info().recordsRead > 0; }));
    EXPECT_EQ(job.status(), JobStatus::InProgress);
    job.cancel();
    run.join();
    EXPECT_EQ(job.status(), JobStatus::Cancelled);
    // After join, every increment made by the run's thread is visible in info().
    EXPECT_EQ(job.info().recordsRead, records) << "every count the run made is seen";

    // Two counting threads lose no count.
    PrintJob shared(ReportDefinition{});
    const auto count = [&] {
        for (int i = 0; i < 10000; ++i)
            shared.addRecordsSelected(1);
    };
    std::thread other(count);
    count();
    other.join();
    // Two threads times 10000 additions gives 20000; a lost update would leave less.
    EXPECT_EQ(shared.info().recordsSelected, 20000);
}

TEST(PrintJob, ACancelReachesTheRunsCancelHook)
{
    // Registered while running: a cancel from another thread calls it; taken
    // away, it is not called again.
    PrintJob job(ReportDefinition{});
    ASSERT_TRUE(job.start());
    std::atomic<int> calls{0};
    job.setCancelHook([&] { ++calls; });
    EXPECT_EQ(calls.load(), 0) << "setting the hook does not call it";
    std::thread canceller([&] { job.cancel(); });
    canceller.join();
    EXPECT_EQ(calls.load(), 1);
    // An empty function removes the hook, so the second cancel calls nothing.
    job.setCancelHook({});
    job.cancel();
    EXPECT_EQ(calls.load(), 1);

    // A cancel that came before the hook was set still reaches it.
    PrintJob early(ReportDefinition{});
    ASSERT_TRUE(early.start());
    early.cancel();
    int earlyCalls = 0;
    // Setting a hook on a job already cancelled calls it at once, so earlyCalls is 1.
    early.setCancelHook([&] { ++earlyCalls; });
    EXPECT_EQ(earlyCalls, 1);

    // A job that ended has nothing left to stop.
    PrintJob ended(ReportDefinition{});
    ASSERT_TRUE(ended.start());
    int endedCalls = 0;
    ended.setCancelHook([&] { ++endedCalls; });
    ended.finish(JobStatus::Completed);
    // Once the job has finished, a cancel neither calls the hook nor changes the Completed status.
    ended.cancel();
    EXPECT_EQ(endedCalls, 0);
    EXPECT_EQ(ended.status(), JobStatus::Completed);
}

TEST(PrintJob, TheRunsErrorIsReadFromAnotherThread)
{
    PrintJob job(ReportDefinition{});
    ASSERT_TRUE(job.start());
    std::thread run([&] {
        job.setError(520, QStringLiteral("Table Orders: no such file"));
        job.finish(JobStatus::Failed);
    });
    // The error is set before finish(), so once Failed is seen, the code and text are expected to
    // be readable.
    EXPECT_TRUE(qv::test::waitUntil([&] { return job.status() == JobStatus::Failed; }));
    EXPECT_EQ(job.errorCode(), 520);
    EXPECT_EQ(job.errorText(), QStringLiteral("Table Orders: no such file"));
    run.join();
}

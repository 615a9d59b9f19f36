#pragma once

#include "printengine/job/printedsection.h"
#include "printengine/job/printjob.h"

#include <QString>

namespace qv::pe {

//! Error codes a run leaves on its job (besides the formula codes 530..535).
enum RunErrorCode : int {
    RunDatabaseError = 520, //!< a database that is missing, locked, of the wrong kind, refuses the logon, or a failed query
    RunSchemaError = 521,   //!< a table or field the report uses that the database does not have
    RunOutputError = 522,   //!< the output could not be written
    RunValueError = 523,    //!< a parameter value of the wrong type, a value the run cannot use
};

//! How a run ended.
struct RunResult
{
    JobStatus status = JobStatus::Completed; //!< Completed, Failed or Cancelled
    int errorCode = 0;
    QString errorText;
    //! Whether the database grouped and summed (the run read one row per group).
    bool groupedInDatabase = false;
    //! When the run grouped in its own process: why not in the database.
    QString groupedInProcessBecause;
};

//! Runs a job's report from start to end on the calling thread (the engine's
//! worker thread): reads the records, selects, sorts, groups, summarises and
//! sends the printed sections to \a sink, moving the job's counters as it goes
//! and stopping soon after the job is cancelled (a running database query
//! included).
RunResult runReport(PrintJob &job, SectionSink &sink);

} // namespace qv::pe

#pragma once

#include "printengine/job/recordsource.h"
#include "printengine/job/reportrunner.h"
#include "printengine/job/summaryplan.h"

#include <functional>
#include <memory>
#include <vector>

namespace qv::pe {

class FormulaProgram;

//! What a run asks of its record source, once its formulas are compiled:
//! the fields are the program's slots (FormulaProgram::fields()).
struct SourceRequest
{
    //! The compiled record selection formula, or -1 when every record is selected.
    int recordSelection = -1;
    //! The order the run needs, when every key is a field the database can
    //! order by; empty when the run sorts in its own process anyway.
    std::vector<SourceOrder> order;
    //! The grouped query the run would read instead of the records, when it
    //! prints only summaries the database can compute; null otherwise. The
    //! source takes it only when the record selection goes to SQL completely.
    const SummaryQuery *grouping = nullptr;
};

//! A record source made for a run, with what it has taken over from the run.
struct RunSource
{
    std::unique_ptr<RecordSource> source; //!< null when it could not be made (then errorCode and error)
    //! The source gives only the records the whole record selection selects,
    //! so the run need not evaluate it again.
    bool selectionApplied = false;
    //! The source gives its records in the order asked for (exactly: nulls
    //! first, texts by their UTF-16 code units), so the run need not sort.
    bool ordered = false;
    //! The source gives the rows of the grouped query asked for, not records.
    bool grouped = false;
    //! Why a grouped query asked for was not taken.
    QString groupingRefused;
    int errorCode = 0;
    QString error;
};

//! Makes a run's record source from the job's report (its tables, links,
//! locations, logons and saved data).
RunSource makeRecordSource(PrintJob &job, const FormulaProgram &program, const SourceRequest &request);

using RecordSourceFactory = std::function<RunSource(const FormulaProgram &program, const SourceRequest &request)>;

//! runReport() reading from the source \a makeSource makes (tests give an
//! in-memory one).
RunResult runReport(PrintJob &job, SectionSink &sink, const RecordSourceFactory &makeSource);

} // namespace qv::pe

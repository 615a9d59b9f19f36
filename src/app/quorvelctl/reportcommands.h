#pragma once

#include <QStringList>

#include <optional>

//! What `report run` takes besides the report file, as the command line gave it.
struct ReportRunArguments
{
    QStringList parameters;           //!< NAME=VALUE, in order
    std::optional<QString> selection; //!< the record selection formula
    QStringList formulas;             //!< NAME=TEXT
    QStringList locations;            //!< TABLE=LOCATION
    std::optional<QString> out;       //!< FILE.csv or FILE.txt
};

//! What `report init` takes besides the report file.
struct ReportInitArguments
{
    std::optional<QString> oldSetup; //!< a file holding the report's previous stored setup
    bool defaultSetup = false;       //!< a report without "Quorvel Ini" takes the default setup
};

namespace qv {
class EngineLog;
}

//! Prints an initialization log on standard output: in colour on a terminal
//! (unless NO_COLOR is set), control characters escaped. Answers whether the
//! log holds an error line.
bool printInitLog(const qv::EngineLog &log);

//! report init: initializes the report at \a file as the Report Centre does,
//! with a report record of its own kept in memory, and prints the log (which
//! ends with the stored setup text and the formula sections). Answers the exit
//! code: 0 when the log holds no error line and initialization succeeded.
int initReport(const QString &file, const ReportInitArguments &init);

//! Runs a "report" command: inspect FILE prints what the print engine reads
//! from a report file, as text or, with \a json, as one JSON object; check
//! checks its formulas; run runs it to a file with \a run's settings; init
//! initializes it with \a init's. Returns the exit code.
int runReportCommand(const QStringList &args, bool json, const ReportRunArguments &run,
                     const ReportInitArguments &init = {});

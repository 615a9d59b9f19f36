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

//! Runs a "report" command: inspect FILE prints what the print engine reads
//! from a report file, as text or, with \a json, as one JSON object; check
//! checks its formulas; run runs it to a file with \a run's settings.
//! Returns the exit code.
int runReportCommand(const QStringList &args, bool json, const ReportRunArguments &run);

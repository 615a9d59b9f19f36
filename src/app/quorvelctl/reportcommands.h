#pragma once

#include <QStringList>

//! Runs a "report" command (report inspect FILE): prints what the print engine
//! reads from a report file, as text or, with \a json, as one JSON object.
//! Returns the exit code.
int runReportCommand(const QStringList &args, bool json);

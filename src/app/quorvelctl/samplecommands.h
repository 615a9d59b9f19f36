#pragma once

#include <QStringList>

//! Runs a "samples" command (samples create PATH): makes the sample sales
//! database with \a orders orders (empty: the default number). Returns the exit code.
int runSamplesCommand(const QStringList &args, const QString &orders);

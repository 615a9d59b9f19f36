#pragma once

#include <QStringList>

#include <optional>

//! The most orders samples create makes: ten million (about 2 GB, over half an hour).
constexpr int kMaxSampleOrders = 10'000'000;

//! Runs a "samples" command (samples create PATH|URI): makes the sample sales
//! database, an SQLite file or tables in a PostgreSQL database, with \a orders
//! orders (none: the default number). Ctrl-C or a termination signal stops it
//! and leaves no file and no table behind. Returns the exit code.
int runSamplesCommand(const QStringList &args, const std::optional<QString> &orders);

#pragma once

#include <QString>

#include <chrono>
#include <functional>

namespace qv::test {

//! The folder this test process may write in (made and removed by the test main).
QString scratchDir();
//! A built program of the project, e.g. program("quorvel").
QString program(const QString &name);
//! Waits, processing events, until \a condition holds or \a timeout passes;
//! returns whether it held.
bool waitUntil(const std::function<bool()> &condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(15));
//! The whole text of a file, or an empty string.
QString readText(const QString &path);
bool writeText(const QString &path, const QString &text);

} // namespace qv::test

#include <QStringList>
#include <ostream>

// Readable test failures for Qt's text types.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

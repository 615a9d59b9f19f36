#pragma once

#include <QString>

#include <cstdio>

namespace qv::ctl {

//! A line of the command's output.
inline void out(const QString &text)
{
    std::fprintf(stdout, "%s\n", qPrintable(text));
    std::fflush(stdout);
}

//! A line on standard error, marked with the tool's name.
inline void err(const QString &text)
{
    std::fprintf(stderr, "quorvelctl: %s\n", qPrintable(text));
}

} // namespace qv::ctl

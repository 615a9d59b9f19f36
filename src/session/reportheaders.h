#pragma once

#include <QString>

#include <array>

namespace qv {

//! The nine report header texts and the company name ("$CoName") of the installation account.
struct reportHeadersT
{
    std::array<QString, 9> headers;
    QString companyName;

    bool operator==(const reportHeadersT &) const = default;
};

} // namespace qv

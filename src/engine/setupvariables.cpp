// The run's variables: their table and their declarations.

#include "setupvariables.h"

#include "engine/tcrwengine.h"

#include <array>

namespace qv {

namespace setup {

namespace {

// Each keyword keeps its trailing blank so that a name can follow it directly in a declaration.
constexpr const char *kDate = "DateVar ";
constexpr const char *kTime = "TimeVar ";
constexpr const char *kDateTime = "DateTimeVar ";
constexpr const char *kString = "StringVar ";

// Rows are in declaration order. The array size of 33 is checked against the number of rows at
// compile time.
constexpr std::array<SetupVariable, 33> kVariables{{
    {kDate, "qvFromDate"},
    {kDate, "qvToDate"},
    {kDate, "qvAsAtDate"},
    {kDate, "qvRunDate"},
    {kTime, "qvRunTime"},
    {kDateTime, "qvRunDateTime"},
    {kString, "qvFromDateName"},
    {kString, "qvToDateName"},
    {kString, "qvAsAtDateName"},
    {kString, "qvDateSelectField"},
    {kString, "qvDateSelectName"},
    {kString, "qvDateSelectCode"},
    {kString, "qvDateSelectText"},
    {kString, "qvDateSelectTextLong"},
    {kString, "qvDateSelectFormula"},
    {kString, "qvReportViewName"},
    {kString, "qvReportOnCode"},
    {kString, "qvListSelectCode"},
    {kString, "qvReportOnName"},
    {kString, "qvListSelectName"},
    {kString, "qvRecordSelect"},
    {kString, "qvGroupSelect"},
    {kString, "qvCoName"},
    {kString, "qvRptName"},
    {kString, "qvUserName"},
    {kString, "qvUserFullName"},
    {kString, "qvUserGroup"},
    {kString, "qvUserNum"},
    {kString, "qvSessionNum"},
    {kString, "qvFileDetails"},
    {kString, "qvFileName"},
    {kString, "qvFileFullName"},
    {kDateTime, "qvFileDateTime"},
}};

// Each row pairs a single variable with its array, and both are declared as strings.
constexpr std::array<GroupVariable, 6> kGroupVariables{{
    {"qvGroupBy", "qvGroupByA"},
    {"qvGroupByCode", "qvGroupByCodeA"},
    {"qvGroupType", "qvGroupTypeA"},
    {"qvGroupOrder", "qvGroupOrderA"},
    {"qvGroupOrderType", "qvGroupOrderTypeA"},
    {"qvGroupTopBotN", "qvGroupTopBotNA"},
}};

} // namespace

std::span<const SetupVariable> setupVariables()
{
    return kVariables;
}

std::span<const GroupVariable> groupVariables()
{
    return kGroupVariables;
}

} // namespace setup

// Builds the declarations that checkCode puts before code: "BeforeReadingRecords; ", then "DateVar
// qvFromDate; " and the like for each variable, then "StringVar qvGroupBy; StringVar array
// qvGroupByA; " for each group pair. Every declaration ends in "; ", so the checked code follows
// the last one directly.
QString TcrwEngine::variableDeclarations()
{
    QString text = QStringLiteral("BeforeReadingRecords; ");
    for (const setup::SetupVariable &v : setup::setupVariables())
        text += QLatin1StringView(v.keyword) + QLatin1StringView(v.name) + QStringLiteral("; ");
    for (const setup::GroupVariable &v : setup::groupVariables())
        text += QStringLiteral("StringVar ") + QLatin1StringView(v.name) + QStringLiteral("; StringVar array ")
                + QLatin1StringView(v.arrayName) + QStringLiteral("; ");
    return text;
}

} // namespace qv

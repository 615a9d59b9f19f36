#include "printengine/model/reportdefinition.h"

#include <gtest/gtest.h>

using namespace qv::pe;

TEST(ReportDefinition, FormulaNamesAndReferences)
{
    const struct
    {
        const char *given;
        std::optional<const char *> reference; // formulaReferenceName
        const char *name;                      // formulaName
    } cases[] = {
        {"Net", std::nullopt, "Net"},
        {"@Net", std::nullopt, "Net"},
        {"{@Net}", "Net", "Net"},
        {"{@Date Range}", "Date Range", "Date Range"},
        {" {@ Net } ", std::nullopt, "Net"},   // a reference as written has no spaces around it
        {"{@ Net }", " Net ", "Net"},
        {"@ Net", std::nullopt, "Net"},
        {"{@}", "", ""},
        {"{Orders.Amount}", std::nullopt, "{Orders.Amount}"},
        {"{@Net", std::nullopt, "{@Net"},
        {"", std::nullopt, ""},
    };
    for (const auto &c : cases) {
        const QString given = QString::fromUtf8(c.given);
        const std::optional<QString> reference = formulaReferenceName(given);
        EXPECT_EQ(reference.has_value(), c.reference.has_value()) << c.given;
        if (reference && c.reference) {
            EXPECT_EQ(*reference, QString::fromUtf8(*c.reference)) << c.given;
        }
        EXPECT_EQ(formulaName(given), QString::fromUtf8(c.name)) << c.given;
    }
}

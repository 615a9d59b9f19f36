/*
 * Tests four name helpers of the report model against tables of cases. formulaReferenceName and
 * formulaName are checked on how a formula is written. nameKey is checked against QString's
 * case-insensitive comparison over every code point. TableField::readsColumn and columnKey are
 * checked on how a field matches a column name. Each case feeds one input and puts that input into
 * any failure message.
 */
#include "printengine/model/reportdefinition.h"

#include <gtest/gtest.h>

using namespace qv::pe;

TEST(ReportDefinition, FormulaNamesAndReferences)
{
    // Each case holds the text as written, the expected reference name (nullopt where the text is
    // not a reference at all) and the expected plain name.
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
        // Presence is compared first, so a missing reference and an unexpected one both fail;
        // "{@}" must give a present but empty name, not nullopt.
        EXPECT_EQ(reference.has_value(), c.reference.has_value()) << c.given;
        if (reference && c.reference) {
            // Values are compared only when both sides have one, so a presence mismatch reports
            // once instead of dereferencing an empty optional.
            EXPECT_EQ(*reference, QString::fromUtf8(*c.reference)) << c.given;
        }
        EXPECT_EQ(formulaName(given), QString::fromUtf8(c.name)) << c.given;
    }
}

TEST(ReportDefinition, NameKeysAgreeWithCaseInsensitiveComparison)
{
    // nameKey hashes names for the lookups by name, so two names must have
    // one key exactly when they compare equal: every character against its
    // upper, lower, title and folded case, and unpaired surrogates.
    const auto check = [](const QString &a, const QString &b) {
        // Qt's own case-insensitive compare is the reference, so the test demands agreement with
        // it rather than with a fixed table of case pairs.
        const bool equal = a.compare(b, Qt::CaseInsensitive) == 0;
        if ((nameKey(a) == nameKey(b)) != equal)
            ADD_FAILURE() << a.toStdString() << " / " << b.toStdString() << ": compare says " << (equal ? "equal" : "different");
    };
    // Surrogate code points are skipped here because they are not characters on their own; lone
    // surrogates are covered by the pairs below.
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        const QString s = QString::fromUcs4(&c, 1);
        // Each pair gets the prefixes "x" and "X", so the two names always differ in case; for c =
        // 'a' this checks "xa" against "XA", "Xa", "XA" and "Xa".
        for (const char32_t other : {QChar::toUpper(c), QChar::toLower(c), QChar::toTitleCase(c), QChar::toCaseFolded(c)})
            check(QStringLiteral("x") + s, QStringLiteral("X") + QString::fromUcs4(&other, 1));
    }
    const QString high(QChar(0xD800)), low(QChar(0xDC00));
    // The pairs cover a lone high surrogate against U+FFFD, swapped halves, a valid pair against
    // its code point, ß against SS, the two sigmas, and the Kelvin sign against K; check only
    // needs the key to agree with compare, whichever way compare decides.
    for (const auto &[a, b] : {std::pair{QStringLiteral("a") + high, QStringLiteral("A\uFFFD")},
                               std::pair{low + QStringLiteral("b"), high + QStringLiteral("B")},
                               std::pair{high + low, QString::fromUcs4(U"\U00010000", 1)},
                               std::pair{QStringLiteral("Straße"), QStringLiteral("STRASSE")},
                               std::pair{QStringLiteral("Σ"), QStringLiteral("ς")},
                               std::pair{QStringLiteral("K"), QStringLiteral("\u212A")}})
        check(a, b);
    EXPECT_EQ(nameKey(QStringLiteral("Order Lines")), nameKey(QStringLiteral("ORDER lines")));
}

TEST(ReportDefinition, WhichColumnAFieldReads)
{
    // reads is the expected result of readsColumn(candidate) for a field with that name and
    // column.
    struct Case { const char *field; const char *column; const char *candidate; bool reads; };
    const Case cases[] = {
        // Without column: the names compared without case and underscores.
        {"OrderId", "", "order_id", true},
        {"OrderId", "", "ORDERID", true},
        {"order_id", "", "OrderId", true},
        {"Order_Date", "", "order__date_", true},
        {"OrderId", "", "order_no", false},
        {"OrderId", "", "order id", false},
        {"Order Id", "", "order_id", false},
        {"Amount", "", "amount2", false},
        // With column: that name without case, underscores counting.
        {"LineId", "order_line_id", "order_line_id", true},
        {"LineId", "order_line_id", "ORDER_LINE_ID", true},
        {"LineId", "order_line_id", "orderlineid", false},
        {"LineId", "order_line_id", "line_id", false},
    };
    for (const Case &c : cases) {
        // In the first block column is empty, so the field's own name is what gets matched.
        const TableField field{QString::fromUtf8(c.field), FieldType::Number, QString::fromUtf8(c.column)};
        EXPECT_EQ(field.readsColumn(QString::fromUtf8(c.candidate)), c.reads)
            << c.field << " (column " << c.column << ") / " << c.candidate;
    }
    // columnKey drops underscores and case for non-ASCII letters too: "Ärger_Nr" and "ÄRGERNR"
    // give one key.
    EXPECT_EQ(columnKey(QStringLiteral("Ärger_Nr")), columnKey(QStringLiteral("ÄRGERNR")));
}

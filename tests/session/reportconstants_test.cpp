/*
 * Checks the report constants: four quarter start dates with quarter and half-year titles.
 * validate runs its rules in a fixed order and returns the first failing message, or an empty
 * string when all pass. sessionCopy moves each start to its latest occurrence up to a given day,
 * and day numbers convert to and from dates.
 */
#include "session/reportconstants.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

// Builds constants with titles that already pass their checks, so a case can break one rule by
// changing the dates alone.
reportConstantsT constants(QDate q1, QDate q2, QDate q3, QDate q4)
{
    reportConstantsT c;
    c.quarterStarts = {q1, q2, q3, q4};
    c.quarterTitles = {QStringLiteral("1st Qtr"), QStringLiteral("2nd Qtr"), QStringLiteral("3rd Qtr"), QStringLiteral("4th Qtr")};
    c.halfTitles = {QStringLiteral("First Half"), QStringLiteral("Second Half")};
    return c;
}

} // namespace

TEST(ReportConstants, ChecksInTheirOrder)
{
    struct Case { const char *name; reportConstantsT c; const char *message; };
    const QDate jul(2000, 7, 1), oct(2000, 10, 1), jan(2001, 1, 1), apr(2001, 4, 1);
    reportConstantsT lowerFirst = constants(jul, oct, jan, apr);
    // As text, "Qtr 10" sorts before "Qtr 9", which breaks the ascending order.
    lowerFirst.quarterTitles = {QStringLiteral("Qtr 9"), QStringLiteral("Qtr 10"), QStringLiteral("Qtr 11"), QStringLiteral("Qtr 12")};
    reportConstantsT capitals = constants(jul, oct, jan, apr);
    // The comparison goes by character code, where capitals come before lower case letters.
    capitals.halfTitles = {QStringLiteral("first"), QStringLiteral("Second")}; // "S" sorts before "f"
    // Each failing case keeps every earlier rule intact, so its message shows that rule is checked
    // before the later ones; "months" has increasing dates within a year, two of them in one
    // month.
    const Case cases[] = {
        {"accepted", constants(jul, oct, jan, apr), ""},
        {"29-february", constants(QDate(2000, 2, 29), oct, jan, apr), "Sorry, February 29 is not permitted"},
        {"order", constants(oct, jul, jan, apr), "Dates must be in increasing order"},
        {"12-months", constants(jul, oct, jan, QDate(2001, 7, 1)), "Dates must all fall within a 12 month period"},
        {"months", constants(jul, QDate(2000, 7, 20), oct, jan), "Dates must be in different months"},
        {"half-titles", capitals, "Half year titles are not in ascending alphnumeric order"},
        {"quarter-titles", lowerFirst, "Quarter titles are not in ascending alphnumeric order"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.c.validate(), QString::fromLatin1(c.message)) << c.name;
}

TEST(ReportConstants, TheSessionCopyHoldsEachStartsLatestOccurrence)
{
    const reportConstantsT stored = constants(QDate(2003, 4, 1), QDate(2003, 7, 1), QDate(2003, 10, 1), QDate(2004, 1, 1));
    // The April and January starts fall in the year of the session day; the July and October
    // starts, not yet reached that year, fall in the year before.
    const reportConstantsT copy = stored.movedTo1990().sessionCopy(QDate(2024, 5, 15));
    EXPECT_EQ(copy.quarterStarts, (std::array<QDate, 4>{QDate(2024, 4, 1), QDate(2023, 7, 1), QDate(2023, 10, 1), QDate(2024, 1, 1)}));
    EXPECT_EQ(copy.quarterTitles, stored.quarterTitles);
    // A start falling on the session day itself counts as that start's latest occurrence.
    EXPECT_EQ(stored.sessionCopy(QDate(2024, 4, 1)).quarterStarts[0], QDate(2024, 4, 1)); // on the day itself
    EXPECT_EQ(reportConstantsT::fromDayNumber(0), QDate(1899, 12, 30));
    EXPECT_EQ(reportConstantsT::toDayNumber(QDate(2000, 7, 1)), 36708);
}

#include "dategroupcases.h"

#include "printengine/job/groupcondition.h"

#include <gtest/gtest.h>

using namespace qv::pe;

// The in-process date groups and the SQL date group expressions must agree
// (the GROUP BY path groups in the database): both are held to one reference.
TEST(GroupCondition, DateKeysAreTheFirstDayOfThePeriodAsTheDatabaseComputesIt)
{
    for (int condition = 0; condition <= 7; ++condition) {
        const GroupCondition date(ValueKind::Date, condition);
        const GroupCondition dateTime(ValueKind::DateTime, condition);
        for (const QDate &day : qv::test::dateGroupDays()) {
            SCOPED_TRACE(qPrintable(QStringLiteral("condition %1, %2").arg(condition).arg(day.toString(Qt::ISODate))));
            const QDate expected = qv::test::dateGroupStartOf(day, condition);
            EXPECT_EQ(date.key(FormulaValue::date(day)).toDate(), expected);
            EXPECT_EQ(dateTime.key(FormulaValue::dateTime(QDateTime(day, QTime(23, 59, 59)))).toDate(), expected);
        }
    }
}

TEST(GroupCondition, ANullDateStaysNull)
{
    const GroupCondition monthly(ValueKind::Date, 4);
    EXPECT_TRUE(monthly.key(FormulaValue::null(ValueKind::Date)).isNull());
}

// The date group expressions and aggregates of the SQL dialects, run on an
// SQLite database: each date condition on year ends, leap days and Sundays.
#include "printengine/job/sqldialect.h"

#include "dategroupcases.h"
#include "support/testsupport.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

using namespace qv::pe;

// The expected starts, checked by hand. For condition 1, 6 Jan 2024 maps six days back to 31 Dec
// 2023. For condition 2, both 7 Jan and 20 Jan map to 7 Jan, a 14-day span. 6 Jan maps to 24 Dec,
// which is 14 days before 7 Jan.
TEST(SqlDialect, DateGroupsStartOnTheirFirstDayInSqlite)
{
    // The reference itself, on days checked by hand.
    EXPECT_EQ(qv::test::dateGroupStartOf(QDate(2024, 1, 6), 1), QDate(2023, 12, 31));
    EXPECT_EQ(qv::test::dateGroupStartOf(QDate(2024, 1, 7), 2), QDate(2024, 1, 7));
    EXPECT_EQ(qv::test::dateGroupStartOf(QDate(2024, 1, 20), 2), QDate(2024, 1, 7));
    EXPECT_EQ(qv::test::dateGroupStartOf(QDate(2024, 1, 6), 2), QDate(2023, 12, 24));

    // The connection lives in the inner block so that db and q are gone before removeDatabase is
    // called for the "dialect" connection.
    const QString path = qv::test::scratchDir() + QStringLiteral("/dialect.sqlite");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("dialect"));
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        // The column is TEXT, so SQLite stores each day as a string, the way the record source
        // reads dates from SQLite.
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE d (day TEXT)")));
        for (const QDate &day : qv::test::dateGroupDays()) {
            ASSERT_TRUE(q.prepare(QStringLiteral("INSERT INTO d VALUES (?)")));
            // A time of day after the date is ignored.
            q.addBindValue(day.toString(Qt::ISODate) + (day.day() == 31 ? QStringLiteral(" 23:59:59") : QString()));
            ASSERT_TRUE(q.exec());
        }
        // A NULL row checks that each expression yields NULL for a null day.
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO d VALUES (NULL)")));
        // Every condition index from 0 up to dateConditionCount - 1 runs over the whole table.
        for (int condition = 0; condition < dateConditionCount; ++condition) {
            const QString expression = dateGroupStart(SqlDialect::Sqlite, condition, QStringLiteral("day"));
            // The first column cuts the text back to its date part, so the reference can parse
            // days that carry a time.
            ASSERT_TRUE(q.exec(QStringLiteral("SELECT substr(day, 1, 10), %1 FROM d").arg(expression)))
                << q.lastError().text().toStdString();
            int rows = 0;
            while (q.next()) {
                ++rows;
                if (q.value(0).isNull()) {
                    EXPECT_TRUE(q.value(1).isNull()) << condition;
                    continue;
                }
                const QDate day = QDate::fromString(q.value(0).toString(), Qt::ISODate);
                EXPECT_EQ(q.value(1).toString(), qv::test::dateGroupStartOf(day, condition).toString(Qt::ISODate))
                    << "condition " << condition << " of " << day.toString(Qt::ISODate).toStdString();
            }
            // The count is every day plus the NULL row, which shows no row was lost.
            EXPECT_EQ(rows, qv::test::dateGroupDays().size() + 1);
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("dialect"));
}

TEST(SqlDialect, AggregatesAndWhatEachDatabaseLacks)
{
    // Driver names other than QSQLITE and QPSQL map to Other.
    EXPECT_EQ(sqlDialect(QStringLiteral("QSQLITE")), SqlDialect::Sqlite);
    EXPECT_EQ(sqlDialect(QStringLiteral("QPSQL")), SqlDialect::Postgres);
    EXPECT_EQ(sqlDialect(QStringLiteral("QODBC")), SqlDialect::Other);
    struct Case
    {
        SummaryFunction function;
        const char *sqlite;
        const char *postgres;
    };
    // An empty expected string means the dialect gives no SQL for that function. SQLite has none
    // for the variance and standard deviation functions, and Other has none for any function.
    const Case cases[] = {
        {SummaryFunction::Sum, "sum(x)", "sum(x)"},
        {SummaryFunction::Count, "count(x)", "count(x)"},
        {SummaryFunction::DistinctCount, "count(DISTINCT x)", "count(DISTINCT x)"},
        {SummaryFunction::Average, "avg(x)", "avg(x)"},
        {SummaryFunction::Minimum, "min(x)", "min(x)"},
        {SummaryFunction::Maximum, "max(x)", "max(x)"},
        {SummaryFunction::Variance, "", "var_samp(x)"},
        {SummaryFunction::PopulationVariance, "", "var_pop(x)"},
        {SummaryFunction::StdDev, "", "stddev_samp(x)"},
        {SummaryFunction::PopulationStdDev, "", "stddev_pop(x)"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(summaryAggregate(SqlDialect::Sqlite, c.function, QStringLiteral("x")), QString::fromLatin1(c.sqlite));
        EXPECT_EQ(summaryAggregate(SqlDialect::Postgres, c.function, QStringLiteral("x")), QString::fromLatin1(c.postgres));
        EXPECT_TRUE(summaryAggregate(SqlDialect::Other, c.function, QStringLiteral("x")).isEmpty());
    }
    // An out-of-table condition, or the Other dialect, yields an empty expression.
    EXPECT_TRUE(dateGroupStart(SqlDialect::Sqlite, 8, QStringLiteral("x")).isEmpty());
    EXPECT_TRUE(dateGroupStart(SqlDialect::Other, 0, QStringLiteral("x")).isEmpty());
}

/*
 * Tests how a filter text is parsed against a table definition into parenthesised SQL with ?
 * placeholders and a list of bind values. The text is built from bracketed field names,
 * comparisons, AND, OR, NOT and parentheses. FilterTest loads a small table into an in-memory
 * SQLite database, and its select runs the parsed SQL with the bind values in order and returns
 * the ids that match, so each case states the rows a filter must keep. Other tests compare the SQL
 * and bind values directly, check filterQuote and filterEquals, and check the message, position
 * and context of rejected filters.
 */
#include "store/filterexpression.h"
#include "store/storeerror.h"
#include "store/tableschema.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <string>
#include <vector>

using namespace qv;

namespace {

// A named connection keeps the fixture apart from any default connection. TearDown removes it by
// this name, so each test starts with a new in-memory database.
const QString kConnection = QStringLiteral("filter-test");

// Shaped like the internal tables: every kind of field the language knows.
const TableDef kPeople{QStringLiteral("people.db"),
                       QStringLiteral("people"),
                       {{QStringLiteral("Validation #"), FieldType::Counter, 0},
                        {QStringLiteral("User Name"), FieldType::Text, 20},
                        {QStringLiteral("Access Group"), FieldType::Text, 12},
                        {QStringLiteral("Report Group"), FieldType::Text, 12},
                        {QStringLiteral("Disabled"), FieldType::Boolean, 0},
                        {QStringLiteral("Level"), FieldType::Short, 0},
                        {QStringLiteral("Start Date"), FieldType::Date, 0},
                        {QStringLiteral("Last Update"), FieldType::Timestamp, 0},
                        {QStringLiteral("Notes"), FieldType::Memo, 0}},
                       QStringLiteral("Validation #"),
                       QStringLiteral("Validation #")};

// One test row, in column order; only the QVariant fields can be null.
struct Row
{
    int id;
    const char *user;
    const char *access;
    const char *report;
    QVariant disabled; // null: the row has no value
    int level;
    QVariant startDate;
    QVariant lastUpdate;
    const char *notes;
};

// B equals the bound in the program filter [Validation #] < 990000000, so that strict comparison
// must leave it out. M is the largest 32-bit integer, the highest id a filter can name.
constexpr int B = 990000000;
constexpr int M = 2147483647;

// Builds a local date and time with milliseconds, the same value the parser yields for a time
// stamp in the filter text.
QDateTime stamp(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms));
}

// Rows are listed in rising id order, which is the order select returns with ORDER BY 1, so allIds
// and allBut give expected lists directly. Disabled is null on rows 3, 7 and B, and only rows 1 to
// 4 have dates.
const std::vector<Row> &rows()
{
    // Row 2's note starts with U+1D11E, one character but two UTF-16 units.
    static const std::vector<Row> r{
        {1, "ann", "Sales", "Sales", false, 1, QDate(2024, 1, 15), stamp(2024, 1, 15, 8, 30, 0), "first row"},
        {2, "Ann", "Admin", "prv12", true, 2, QDate(2024, 2, 1), stamp(2024, 2, 1, 12, 0, 0, 250), "\xF0\x9D\x84\x9E clef"},
        {3, "O'Brien", "Sales", "prv12a", {}, 3, QDate(2023, 12, 31), stamp(2023, 12, 31, 23, 59, 59), ""},
        {4, "star*", "HR", "prv7", false, -5, QDate(2024, 1, 15), stamp(2024, 1, 15, 8, 30, 1), ""},
        {5, "", "", "HR", true, 0, {}, {}, ""},
        {6, "star", "~~!!~~ @", "prv1", false, 7, {}, {}, ""},
        {7, "*", "Admin", "PRV12", {}, -32768, {}, {}, ""},
        {8, "**", "Sales", "prv12*", false, 32767, {}, {}, ""},
        {9, "a*b", "HR", "Prv12", true, 9, {}, {}, ""},
        {10, "'", "Sales", "prv120", false, 10, {}, {}, ""},
        {17, "bob", "Sales", "HR", false, 17, {}, {}, ""},
        {B, "big", "Admin", "prv", {}, 0, {}, {}, ""},
        {M, "max", "HR", "", true, 0, {}, {}, ""},
    };
    return r;
}

std::vector<int> allIds()
{
    std::vector<int> ids;
    for (const Row &row : rows())
        ids.push_back(row.id);
    return ids;
}

// Keeps the remaining ids in rows() order; an excluded id that is not in the table is simply
// ignored.
std::vector<int> allBut(std::initializer_list<int> excluded)
{
    std::vector<int> ids;
    for (int id : allIds()) {
        if (std::find(excluded.begin(), excluded.end(), id) == excluded.end())
            ids.push_back(id);
    }
    return ids;
}

std::string str(const QString &s)
{
    return s.toStdString();
}

class FilterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Columns are quoted because the field names hold spaces and a #. Disabled allows null so
        // that the unknown-value cases have rows to work on.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kConnection);
        db.setDatabaseName(QStringLiteral(":memory:"));
        ASSERT_TRUE(db.open()) << str(db.lastError().text());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral(
            "CREATE TABLE people (\"Validation #\" INTEGER PRIMARY KEY, \"User Name\" TEXT NOT NULL,"
            " \"Access Group\" TEXT NOT NULL, \"Report Group\" TEXT NOT NULL, \"Disabled\" INTEGER NULL,"
            " \"Level\" INTEGER, \"Start Date\" TEXT, \"Last Update\" TEXT, \"Notes\" TEXT NOT NULL DEFAULT '')")))
            << str(q.lastError().text());
        ASSERT_TRUE(q.prepare(QStringLiteral("INSERT INTO people VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")));
        for (const Row &row : rows()) {
            q.addBindValue(row.id);
            q.addBindValue(QString::fromUtf8(row.user));
            q.addBindValue(QString::fromUtf8(row.access));
            q.addBindValue(QString::fromUtf8(row.report));
            q.addBindValue(row.disabled);
            q.addBindValue(row.level);
            // Written the way the store binds them, so they compare alike.
            q.addBindValue(row.startDate);
            q.addBindValue(row.lastUpdate);
            q.addBindValue(QString::fromUtf8(row.notes));
            ASSERT_TRUE(q.exec()) << str(q.lastError().text());
        }
    }

    // The handle that database() returns is a temporary, gone before removeDatabase runs, so no
    // copy of the connection is still alive when it is dropped.
    void TearDown() override
    {
        QSqlDatabase::database(kConnection).close();
        QSqlDatabase::removeDatabase(kConnection);
    }

    //! The ids of the rows the filter keeps, in order.
    std::vector<int> select(const QString &text)
    {
        // parse throws StoreError on a bad filter, which fails the whole test rather than a single
        // case.
        const FilterExpression filter = FilterExpression::parse(text, kPeople);
        QSqlQuery q(QSqlDatabase::database(kConnection));
        // The parsed SQL goes into the WHERE clause as it is; an empty filter writes 1=1 and so
        // keeps every row.
        const QString sql = QStringLiteral("SELECT \"Validation #\" FROM people WHERE %1 ORDER BY 1").arg(filter.sql());
        // A failed prepare or exec is reported together with the SQL and returns no ids, so the
        // case's own comparison fails too.
        if (!q.prepare(sql)) {
            ADD_FAILURE() << str(sql) << ": " << str(q.lastError().text());
            return {};
        }
        // Values are added in placeholder order, so the list must match the SQL's ? marks from
        // left to right.
        for (const QVariant &value : filter.bindValues())
            q.addBindValue(value);
        if (!q.exec()) {
            ADD_FAILURE() << str(sql) << ": " << str(q.lastError().text());
            return {};
        }
        std::vector<int> ids;
        while (q.next())
            ids.push_back(q.value(0).toInt());
        return ids;
    }
};

struct Selection
{
    QString filter;
    std::vector<int> ids;
};

} // namespace

// The filters the program itself writes, each exactly as written there.
TEST_F(FilterTest, ProgramFiltersSelectTheIntendedRows)
{
    // Traced for the prefix case: 'prv12*' compares the first five characters with prv12. That
    // drops rows 2, 3, 8 and 10 and keeps row 7, whose PRV12 differs in case. In the Sales case,
    // NOT [Disabled] drops row 3, whose Disabled is null.
    const std::vector<Selection> cases{
        {QStringLiteral("[User Name] = 'ann'"), {1}},
        {QStringLiteral("[User Name] = '' AND [Access Group] = ''"), {5}},
        {QStringLiteral("[Validation #] = 17"), {17}},
        {QStringLiteral("[Access Group] = '~~!!~~ @'"), {6}},
        {QStringLiteral("[Validation #] < 990000000"), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 17}},
        {QStringLiteral("([Report Group] <> 'prv12*')"), {1, 4, 5, 6, 7, 9, 17, B, M}},
        {QStringLiteral("([Access Group] = 'Sales') AND (NOT [Disabled])"), {1, 8, 10, 17}},
        {QStringLiteral("(([Report Group] = 'prv7') OR ([Report Group] = 'Sales') OR ([Report Group] = 'HR')) "
                        "AND (NOT [Disabled])"),
         {1, 4, 17}},
        {QStringLiteral("([Access Group] <> 'Admin') AND ([Access Group] <> 'Sales') AND ([Report Group] <> 'prv12*')"),
         {4, 5, 6, 9, M}},
        {QString(), allIds()},
        {QStringLiteral("  \t "), allIds()},
    };
    for (const Selection &c : cases)
        EXPECT_EQ(select(c.filter), c.ids) << str(c.filter);
}

TEST_F(FilterTest, NotBindsTighterThanAndAndAndTighterThanOr)
{
    // Traced for the first case: AND groups first, so HR rows 4, 9 and M join the Admin rows that
    // are disabled, which is only row 2, since rows 7 and B have no value. The case without spaces
    // around AND shows that words and brackets need no whitespace between them. Fifty parentheses
    // deep still parses.
    const std::vector<Selection> cases{
        {QStringLiteral("[Access Group] = 'HR' OR [Access Group] = 'Admin' AND [Disabled]"), {2, 4, 9, M}},
        {QStringLiteral("([Access Group] = 'HR' OR [Access Group] = 'Admin') AND [Disabled]"), {2, 9, M}},
        {QStringLiteral("NOT [Access Group] = 'Sales' AND [Disabled]"), {2, 5, 9, M}},
        // Row 3 has no Disabled value, so the inner AND is unknown and NOT keeps it out.
        {QStringLiteral("NOT ([Access Group] = 'Sales' AND [Disabled])"), allBut({3})},
        {QStringLiteral("[Access Group] = 'Sales' OR [Access Group] = 'HR' AND NOT [Disabled] OR [Validation #] = 7"),
         {1, 3, 4, 7, 8, 10, 17}},
        {QStringLiteral("not [disabled] and [access group] = 'HR'"), {4}},
        {QStringLiteral("[Access Group]='HR'AND[Level]>=0"), {9, M}},
        {QStringLiteral("NOT NOT [Disabled]"), {2, 5, 9, M}},
        {QString(50, QLatin1Char('(')) + QStringLiteral("[Disabled]") + QString(50, QLatin1Char(')')), {2, 5, 9, M}},
    };
    for (const Selection &c : cases)
        EXPECT_EQ(select(c.filter), c.ids) << str(c.filter);
}

TEST_F(FilterTest, TrailingStarIsAPrefixOnlyForEqualityAndOnlyWhenSingle)
{
    // A single trailing star asks for a prefix, and a doubled star is a literal star. So 'prv12**'
    // matches only row 8's prv12*, and '***' is a literal star followed by a prefix marker, which
    // keeps rows 7 and 8. A lone star is an empty prefix and keeps every row, including row 5's
    // empty name. Matching is case-sensitive, as 'PRV12*' keeping only row 7 shows. With > the
    // star stays literal, so prv12a, prv7 and prv120 sort after prv12*. The clef note case shows
    // that the prefix treats the clef as one character.
    const std::vector<Selection> cases{
        {QStringLiteral("[Report Group] = 'prv12*'"), {2, 3, 8, 10}},
        {QStringLiteral("[Report Group] = 'prv12'"), {2}},
        {QStringLiteral("[Report Group] = 'prv12**'"), {8}},
        {QStringLiteral("[Report Group] <> 'prv12**'"), allBut({8})},
        {QStringLiteral("[Report Group] = 'PRV12*'"), {7}},
        {QStringLiteral("[User Name] = 'Ann'"), {2}},
        {QStringLiteral("[User Name] = 'star*'"), {4, 6}},
        {QStringLiteral("[User Name] = 'star**'"), {4}},
        {QStringLiteral("[User Name] = 'a*b'"), {9}},
        {QStringLiteral("[User Name] = 'a*'"), {1, 9}},
        {QStringLiteral("[User Name] = '***'"), {7, 8}},
        {QStringLiteral("[User Name] = '*'"), allIds()},
        {QStringLiteral("[User Name] <> '*'"), {}},
        {QStringLiteral("[User Name] = 'O''Brien'"), {3}},
        {QStringLiteral("[User Name] = ''''"), {10}},
        // For the ordering comparisons the star is just a star.
        {QStringLiteral("[Report Group] > 'prv12*'"), {3, 4, 10}},
        {QStringLiteral("[Report Group] <= 'prv12*'"), allBut({3, 4, 10})},
        {QStringLiteral("[Notes] = 'first*'"), {1}},
        {QStringLiteral("[Notes] = '\U0001D11E*'"), {2}},
    };
    for (const Selection &c : cases)
        EXPECT_EQ(select(c.filter), c.ids) << str(c.filter);
}

TEST_F(FilterTest, NumbersBooleansAndDatesCompareByTheirKind)
{
    // -32768 and 32767 are the 16-bit extremes, held by rows 7 and 8. '2024-01-15' picks rows 1
    // and 4, and rows with no date fall out of every date case, the less-than ones included. A
    // time stamp may be written with a space or a T, and row 2's .250 milliseconds must match
    // exactly.
    const std::vector<Selection> cases{
        {QStringLiteral("[Level] < 0"), {4, 7}},
        {QStringLiteral("[Level] = -32768"), {7}},
        {QStringLiteral("[Level] >= 32767"), {8}},
        {QStringLiteral("[Validation #] >= 2147483647"), {M}},
        {QStringLiteral("[Validation #] > -2147483648"), allIds()},
        {QStringLiteral("[Validation #] <= 10 AND [Validation #] <> 5"), {1, 2, 3, 4, 6, 7, 8, 9, 10}},
        // Rows 3, 7 and B have no Disabled value: they pass neither way.
        {QStringLiteral("[Disabled]"), {2, 5, 9, M}},
        {QStringLiteral("NOT [Disabled]"), {1, 4, 6, 8, 10, 17}},
        {QStringLiteral("[Disabled] = TRUE"), {2, 5, 9, M}},
        {QStringLiteral("[disabled] = false"), {1, 4, 6, 8, 10, 17}},
        {QStringLiteral("[Disabled] <> TRUE"), {1, 4, 6, 8, 10, 17}},
        {QStringLiteral("[Start Date] = '2024-01-15'"), {1, 4}},
        {QStringLiteral("[Start Date] < '2024-01-15'"), {3}},
        {QStringLiteral("[Start Date] >= '2024-01-15'"), {1, 2, 4}},
        {QStringLiteral("[Last Update] = '2024-01-15 08:30:00'"), {1}},
        {QStringLiteral("[Last Update] > '2024-01-15T08:30:00'"), {2, 4}},
        {QStringLiteral("[Last Update] = '2024-02-01 12:00:00.250'"), {2}},
        {QStringLiteral("[Last Update] < '2024-01-01 00:00:00'"), {3}},
        {QStringLiteral("[Notes] = 'first row'"), {1}},
    };
    for (const Selection &c : cases)
        EXPECT_EQ(select(c.filter), c.ids) << str(c.filter);
}

TEST_F(FilterTest, FilterEqualsSelectsExactlyTheQuotedValue)
{
    // The values include quotes, stars and the null string. Expected ids come from exact equality
    // with each row's user name, so 'nobody*' expects nothing, while the null QString, which Qt
    // counts equal to an empty string, expects row 5.
    const QStringList values{QStringLiteral("ann"), QStringLiteral("Ann"), QStringLiteral("O'Brien"),
                             QStringLiteral("star*"), QStringLiteral("star"), QString(), QStringLiteral("*"),
                             QStringLiteral("**"), QStringLiteral("a*b"), QStringLiteral("'"),
                             QStringLiteral("*'"), QStringLiteral("'*"), QStringLiteral("nobody*")};
    for (const QString &value : values) {
        std::vector<int> expected;
        for (const Row &row : rows()) {
            if (QString::fromUtf8(row.user) == value)
                expected.push_back(row.id);
        }
        const QString text = filterEquals(QStringLiteral("User Name"), value);
        EXPECT_EQ(select(text), expected) << str(text);
        // One value bound, the text itself: never a prefix match.
        EXPECT_EQ(FilterExpression::parse(text, kPeople).bindValues(), QVariantList{value}) << str(text);
    }
    // The field name is matched regardless of case, and the star in the value is quoted, so only
    // row 8's literal prv12* matches.
    EXPECT_EQ(select(filterEquals(QStringLiteral("report group"), QStringLiteral("prv12*"))), std::vector<int>{8});
}

TEST(FilterQuote, DoublesQuotesAndStars)
{
    // Each single quote and each star is doubled inside added outer quotes, so a star that belongs
    // to a value never reads back as a prefix marker.
    const std::vector<std::pair<QString, QString>> cases{
        {QStringLiteral("ann"), QStringLiteral("'ann'")},
        {QString(), QStringLiteral("''")},
        {QStringLiteral("O'Brien"), QStringLiteral("'O''Brien'")},
        {QStringLiteral("prv12*"), QStringLiteral("'prv12**'")},
        {QStringLiteral("**"), QStringLiteral("'****'")},
        {QStringLiteral("'*"), QStringLiteral("'''**'")},
    };
    for (const auto &[value, quoted] : cases)
        EXPECT_EQ(str(filterQuote(value)), str(quoted));
    EXPECT_EQ(str(filterEquals(QStringLiteral("User Name"), QStringLiteral("O'Brien"))),
              "[User Name] = 'O''Brien'");
}

TEST(FilterExpression, WritesParenthesisedSqlWithBoundValues)
{
    struct Case
    {
        QString filter;
        QString sql;
        QVariantList values;
    };
    // A prefix case binds the prefix length, then the prefix: 'prv12*' gives 5 and prv12, and the
    // clef followed by x gives 2, so lengths count characters, not UTF-16 units. A bare Boolean
    // field becomes a comparison with true, and AND nests inside OR as in the precedence test.
    const std::vector<Case> cases{
        {QStringLiteral("[user name] = 'ann'"), QStringLiteral("(\"User Name\" = ?)"), {QStringLiteral("ann")}},
        {QStringLiteral("[Report Group] <> 'prv12*'"), QStringLiteral("(substr(\"Report Group\", 1, ?) <> ?)"),
         {5, QStringLiteral("prv12")}},
        {QStringLiteral("[Notes] = '\U0001D11Ex*'"), QStringLiteral("(substr(\"Notes\", 1, ?) = ?)"),
         {2, QStringLiteral("\U0001D11Ex")}},
        {QStringLiteral("NOT [Disabled]"), QStringLiteral("(NOT (\"Disabled\" = ?))"), {true}},
        {QStringLiteral("[Validation #] = 1 OR [Level] <> -2 AND [Disabled] = FALSE"),
         QStringLiteral("((\"Validation #\" = ?) OR ((\"Level\" <> ?) AND (\"Disabled\" = ?)))"), {1, -2, false}},
        {QStringLiteral("[Start Date] <= '2024-01-15'"), QStringLiteral("(\"Start Date\" <= ?)"),
         {QDate(2024, 1, 15)}},
        {QStringLiteral("[Last Update] > '2024-01-15T08:30:00.125'"), QStringLiteral("(\"Last Update\" > ?)"),
         {stamp(2024, 1, 15, 8, 30, 0, 125)}},
    };
    for (const Case &c : cases) {
        const FilterExpression filter = FilterExpression::parse(c.filter, kPeople);
        EXPECT_FALSE(filter.isEmpty());
        EXPECT_EQ(str(filter.text()), str(c.filter));
        EXPECT_EQ(str(filter.sql()), str(c.sql));
        const QVariantList values = filter.bindValues();
        ASSERT_EQ(values.size(), c.values.size()) << str(c.filter);
        for (qsizetype i = 0; i < values.size(); ++i) {
            // Types are compared as well as values, so a date must bind as a QDate and a time
            // stamp as a QDateTime rather than as their text.
            EXPECT_EQ(values[i].typeId(), c.values[i].typeId()) << str(c.filter) << " value " << i;
            EXPECT_EQ(values[i], c.values[i]) << str(c.filter) << " value " << i;
        }
    }

    // The empty text binds as an empty text, never as NULL.
    for (const QString &empty : {QStringLiteral("[User Name] = ''"), QStringLiteral("[User Name] <> '*'")}) {
        const QVariant last = FilterExpression::parse(empty, kPeople).bindValues().constLast();
        EXPECT_EQ(last.typeId(), QMetaType::QString) << str(empty);
        EXPECT_FALSE(last.isNull()) << str(empty);
    }

    // A default-built filter is empty, has no values and writes 1=1, which fits any WHERE clause.
    const FilterExpression none;
    EXPECT_TRUE(none.isEmpty());
    EXPECT_EQ(str(none.sql()), "1=1");
    EXPECT_TRUE(none.bindValues().isEmpty());

    // Blank text is kept, spaces and all, as the filter's text, yet it writes the same 1=1.
    const FilterExpression blank = FilterExpression::parse(QStringLiteral("   "), kPeople);
    EXPECT_TRUE(blank.isEmpty());
    EXPECT_EQ(str(blank.text()), "   ");
    EXPECT_EQ(str(blank.sql()), "1=1");

    // A copy keeps everything once the original is gone.
    FilterExpression copy;
    {
        const FilterExpression original = FilterExpression::parse(QStringLiteral("[Disabled]"), kPeople);
        copy = original;
    }
    EXPECT_EQ(str(copy.sql()), "(\"Disabled\" = ?)");
    EXPECT_EQ(copy.bindValues(), QVariantList{true});
}

TEST(FilterExpression, ParsesTheProgramFiltersAgainstTheInternalTables)
{
    // Each filter must parse against the internal table it is written for. A StoreError is caught
    // per case, so one rejected filter fails only itself and the rest still run.
    const std::vector<std::pair<const TableDef *, QString>> cases{
        {&InternalTables::user(), QStringLiteral("[User Name] = 'ann'")},
        {&InternalTables::user(), QStringLiteral("[User Name] = '' AND [Access Group] = ''")},
        {&InternalTables::user(), QStringLiteral("[Validation #] = 17")},
        {&InternalTables::user(), QStringLiteral("[Suspended]")},
        {&InternalTables::access(), QStringLiteral("[Access Group] = '~~!!~~ @'")},
        {&InternalTables::session(), QStringLiteral("[Validation #] < 990000000")},
        {&InternalTables::report(), QStringLiteral("([Report Group] <> 'prv12*')")},
        {&InternalTables::groupLink(), QStringLiteral("([Access Group] = 'Sales') AND (NOT [Disabled])")},
        {&InternalTables::report(),
         QStringLiteral("(([Report Group] = 'prv7') OR ([Report Group] = 'Sales') OR ([Report Group] = 'HR')) "
                        "AND (NOT [Disabled])")},
        {&InternalTables::groupLink(),
         QStringLiteral("([Access Group] <> 'Admin') AND ([Access Group] <> 'Sales') AND ([Report Group] <> 'prv12*')")},
    };
    for (const auto &[table, text] : cases) {
        try {
            EXPECT_FALSE(FilterExpression::parse(text, *table).isEmpty()) << str(text);
        } catch (const StoreError &e) {
            ADD_FAILURE() << str(e.message());
        }
    }
}

TEST(FilterExpression, RejectsMalformedFiltersNamingThePosition)
{
    // Positions count from 1. In '[User Name] == 'x'' the second = is the 14th character, and in
    // '[User Name] = 'ann')' the stray parenthesis is the 20th. A fault at the end of the text is
    // placed one past it: the unclosed '([User Name] = 'ann'' has 20 characters and reports 21. An
    // unclosed quote is placed at the opening quote, 15. An unknown field keeps a %1 in its name
    // unchanged, and the fault after NOT [level] names the field as the table spells it.
    // 2147483648 is M plus one.
    const std::vector<std::pair<QString, QString>> cases{
        {QStringLiteral("[User Name] = "), QStringLiteral("a value is expected at position 14")},
        {QStringLiteral("[User Name] == 'x'"), QStringLiteral("a value is expected at position 14")},
        {QStringLiteral("([User Name] = 'ann'"), QStringLiteral("a closing parenthesis is expected at position 21")},
        {QStringLiteral("((NOT [Disabled])"), QStringLiteral("a closing parenthesis is expected at position 18")},
        {QStringLiteral("[User Name] = 'ann')"), QStringLiteral("unexpected \")\" at position 20")},
        {QStringLiteral("[User Name] = 'ann"), QStringLiteral("a closing quote is missing for the text at position 15")},
        {QStringLiteral("[User Name] = 'O''Brien"),
         QStringLiteral("a closing quote is missing for the text at position 15")},
        {QStringLiteral("[User Name = 'x'"),
         QStringLiteral("a closing bracket is missing for the field name at position 1")},
        {QStringLiteral("[ ] = 'x'"), QStringLiteral("a field name is expected inside the brackets at position 1")},
        {QStringLiteral("[Nobody] = 'x'"), QStringLiteral("unknown field [Nobody] at position 1")},
        {QStringLiteral("[%1] = 'x'"), QStringLiteral("unknown field [%1] at position 1")},
        {QStringLiteral("[Validation #] = 'x'"),
         QStringLiteral("[Validation #] is a number: compare it with a number at position 18")},
        {QStringLiteral("[User Name] = 17"),
         QStringLiteral("[User Name] is text: compare it with a quoted text at position 15")},
        {QStringLiteral("[Notes] = 5"), QStringLiteral("[Notes] is text: compare it with a quoted text at position 11")},
        {QStringLiteral("[Disabled] = 'yes'"),
         QStringLiteral("[Disabled] is true or false: compare it with TRUE or FALSE at position 14")},
        {QStringLiteral("[Disabled] < TRUE"),
         QStringLiteral("[Disabled] is true or false: only = and <> apply at position 12")},
        {QStringLiteral("[Start Date] = 20240115"),
         QStringLiteral("[Start Date] is a date: compare it with a quoted date 'YYYY-MM-DD' at position 16")},
        {QStringLiteral("[Start Date] = '2024-02-30'"),
         QStringLiteral("'2024-02-30' is not a date of the form 'YYYY-MM-DD' at position 16")},
        {QStringLiteral("[Start Date] = '2024-01-15*'"),
         QStringLiteral("'2024-01-15*' is not a date of the form 'YYYY-MM-DD' at position 16")},
        {QStringLiteral("[Last Update] = '2024-01-15'"),
         QStringLiteral("'2024-01-15' is not a time stamp of the form 'YYYY-MM-DD hh:mm:ss' at position 17")},
        {QStringLiteral("[Last Update] = '2024-01-15 25:00:00'"),
         QStringLiteral("'2024-01-15 25:00:00' is not a time stamp of the form 'YYYY-MM-DD hh:mm:ss' at position 17")},
        {QStringLiteral("[User Name]"),
         QStringLiteral("a comparison (=, <>, <, >, <=, >=) is expected after [User Name] at position 12")},
        {QStringLiteral("NOT [level] AND [Disabled]"),
         QStringLiteral("a comparison (=, <>, <, >, <=, >=) is expected after [Level] at position 13")},
        {QStringLiteral("[User Name] = 'ann' xyz"), QStringLiteral("unexpected \"xyz\" at position 21")},
        {QStringLiteral("[Disabled] = TRUE FALSE"), QStringLiteral("unexpected \"FALSE\" at position 19")},
        {QStringLiteral("[Disabled] [Disabled]"), QStringLiteral("unexpected \"[Disabled]\" at position 12")},
        {QStringLiteral("[User Name] = 'a' & [Disabled]"), QStringLiteral("unexpected character \"&\" at position 19")},
        {QStringLiteral("[Level] = -"), QStringLiteral("unexpected character \"-\" at position 11")},
        {QStringLiteral("[User Name] = 'a' AND"), QStringLiteral("a field in square brackets is expected at position 22")},
        {QStringLiteral("[User Name] = 'a' OR OR [Disabled]"),
         QStringLiteral("a field in square brackets is expected at position 22")},
        {QStringLiteral("()"), QStringLiteral("a field in square brackets is expected at position 2")},
        {QStringLiteral("'ann' = [User Name]"), QStringLiteral("a field in square brackets is expected at position 1")},
        {QStringLiteral("[Validation #] = 2147483648"),
         QStringLiteral("2147483648 is outside the range of 32-bit integers at position 18")},
        {QStringLiteral("[Level] = -2147483649"),
         QStringLiteral("-2147483649 is outside the range of 32-bit integers at position 11")},
        {QStringLiteral("[Level] = 99999999999999999999999"),
         QStringLiteral("99999999999999999999999 is outside the range of 32-bit integers at position 11")},
    };
    for (const auto &[filter, fault] : cases) {
        try {
            FilterExpression::parse(filter, kPeople);
            ADD_FAILURE() << "accepted: " << str(filter);
        } catch (const StoreError &e) {
            EXPECT_EQ(e.code(), StoreErrorCode::FilterSyntax) << str(filter);
            // Every fault carries the FilterSyntax code and a message made of the quoted filter, a
            // space, a colon and the fault. It also carries two context lines naming the filter
            // and the table's file name.
            EXPECT_EQ(str(e.message()), str(QStringLiteral("Filter \"%1\" : %2").arg(filter, fault)));
            EXPECT_EQ(str(e.context().join(QLatin1Char('|'))), str(QStringLiteral("Filter: %1|Table: people.db").arg(filter)));
        }
    }
}

TEST(FilterExpression, RefusesNestingTooDeepToBeReal)
{
    // A thousand parentheses and a hundred thousand NOTs both pass the nesting limit, while fifty
    // parentheses and two NOTs parse in the precedence test, so the limit lies between. Only the
    // start of the message is checked, because the position differs between the two filters.
    const QStringList filters{
        QString(1000, QLatin1Char('(')) + QStringLiteral("[Disabled]") + QString(1000, QLatin1Char(')')),
        QStringLiteral("NOT ").repeated(100000) + QStringLiteral("[Disabled]"),
    };
    for (const QString &filter : filters) {
        try {
            FilterExpression::parse(filter, kPeople);
            ADD_FAILURE() << "accepted a filter of " << filter.size() << " characters";
        } catch (const StoreError &e) {
            EXPECT_EQ(e.code(), StoreErrorCode::FilterSyntax);
            EXPECT_TRUE(e.message().contains(QStringLiteral("the filter nests too deeply at position"))) << str(e.message());
        }
    }
}

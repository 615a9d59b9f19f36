// Record selections translated into SQL conditions: the text and values
// produced, and on a small SQLite table (with nulls) the same rows as the
// formula selects.
#include "formulatestsupport.h"

#include "printengine/formula/formulasql.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

using namespace qv::pe;
using namespace qv::pe::test;

namespace {

// Maps a field use to a column for the SQL text: only fields of the Orders and Customer tables get
// one, written as the bare field name in double quotes, so {Orders.Order Date} becomes "Order
// Date", matching the quoted columns of the test table. Any other table yields an empty string,
// which translateSelection takes as a field it cannot name.
QString columnOf(const FieldUse &f)
{
    if (f.table != QLatin1String("Orders") && f.table != QLatin1String("Customer"))
        return {};
    return QStringLiteral("\"%1\"").arg(f.field);
}

// Compiles the text as a selection (the true argument, which also demands a boolean result) and
// translates that compiled formula. A compile failure is recorded by EXPECT_GE without stopping
// the test. The formula index goes out through the optional pointer so a caller can evaluate the
// very formula that was translated.
SqlCondition translated(FormulaProgram &program, const QString &text, int *formula = nullptr)
{
    const int f = program.compileText(text, QStringLiteral("selection"), true);
    EXPECT_GE(f, 0) << program.errorText().toStdString();
    if (formula)
        *formula = f;
    return translateSelection(program, f, columnOf);
}

} // namespace

TEST(FormulaSql, TranslatedTextsAndValues)
{
    // One table row: the formula text, the exact SQL expected with one ? per value, whether the
    // whole formula became SQL, and how many values must be bound.
    struct Case
    {
        const char *formula;
        const char *sql;
        bool complete;
        int values;
    };
    // A literal on the left is turned around (100 < Amount gives "Amount" > ?). NOT adds IS NOT
    // NULL, so a null amount, for which the formula comparison is false and its NOT true, passes
    // in SQL too. TRUE and an empty formula give 1=1 with no values. In an AND, conjuncts that do
    // not translate are dropped and complete turns false; an OR with such a side gives no SQL at
    // all, as do a null date literal, a bare boolean field and a formula reference.
    const std::vector<Case> cases = {
        {"{Orders.Order Date} in Date(2000,7,1) to Date(2001,6,30) AND {Orders.Amount} > 100",
         "\"Order Date\" BETWEEN ? AND ? AND \"Amount\" > ?", true, 3},
        {"100 < {Orders.Amount}", "\"Amount\" > ?", true, 1},
        {"{Customer.Region} = 'E'", "\"Region\" = ?", true, 1},
        {"{Customer.Region} in ['E', 'W' ]", "\"Region\" IN (?, ?)", true, 2},
        {"( ( {Customer.Region} in ['A', 'B' ] ) OR ( {Customer.Region} in ['X', 'Y' ] ) ) OR {Customer.Region} in ['D' ]",
         "((\"Region\" IN (?, ?) OR \"Region\" IN (?, ?)) OR \"Region\" IN (?))", true, 5},
        {"NOT ({Orders.Amount} >= 5)", "NOT ((\"Amount\" IS NOT NULL AND \"Amount\" >= ?))", true, 1},
        {"TRUE", "1=1", true, 0},
        {"", "1=1", true, 0},
        // Conjuncts that do not translate stay in the formula.
        {"{Customer.Region} > 'E' AND {Orders.Amount} > 100", "\"Amount\" > ?", false, 1},
        {"UpperCase({Customer.Name}) = 'X' AND {Orders.Order ID} in 2 to 9", "\"Order ID\" BETWEEN ? AND ?", false, 2},
        {"{Orders.Amount} > 100 OR UpperCase({Customer.Name}) = 'X'", "", false, 0},
        {"{Orders.Order Date} = Date(0,0,0)", "", false, 0},
        {"{Orders.Paid}", "", false, 0},
        {"{@GroupBy1} = 'E'", "", false, 0},
    };
    // A fresh program for each case keeps the compiled formulas and errors of earlier cases out of
    // it.
    for (const Case &c : cases) {
        FormulaProgram program(formulaReport());
        const SqlCondition s = translated(program, QString::fromUtf8(c.formula));
        EXPECT_EQ(s.sql.toStdString(), std::string(c.sql)) << c.formula;
        EXPECT_EQ(s.complete, c.complete) << c.formula;
        EXPECT_EQ(s.values.size(), c.values) << c.formula;
    }
    // The values come in the order of their placeholders: both range ends as dates, then the
    // amount as the double 100.0.
    FormulaProgram program(formulaReport());
    const SqlCondition s = translated(program, QStringLiteral("{Orders.Order Date} in Date(2000,7,1) to Date(2001,6,30) AND {Orders.Amount} > 100"));
    EXPECT_EQ(s.values, (QVariantList{QDate(2000, 7, 1), QDate(2001, 6, 30), 100.0}));

    // A field the runner cannot name stays in the formula.
    const int f = program.compileText(QStringLiteral("{Orders.Amount} > 1"), QStringLiteral("s"), true);
    // With a column function that names no field, nothing can be translated and the SQL is empty.
    EXPECT_TRUE(translateSelection(program, f, [](const FieldUse &) { return QString(); }).sql.isEmpty());
}

TEST(FormulaSql, SameRowsAsTheFormula)
{
    // A named connection keeps this in-memory database apart from the default connection.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("formula-sql"));
    db.setDatabaseName(QStringLiteral(":memory:"));
    ASSERT_TRUE(db.open());
    QSqlQuery q(db);
    // The column names are quoted exactly as columnOf writes them, so the translated text runs
    // unchanged.
    ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE t (id INTEGER, \"Order Date\" TEXT, \"Amount\" REAL, \"Region\" TEXT, \"Order ID\" INTEGER)")));
    struct Row
    {
        QVariant date, amount, region, orderId;
    };
    // A default QVariant is bound as SQL NULL; the rows put nulls into every column.
    const QVariant null;
    // Rows sit on the edges the formulas test: both range ends, amounts 99, 100 and 100.5 around
    // 100, a lowercase e beside E, order IDs 0, 1, 2, 9 and 10, and a row of nulls only.
    const std::vector<Row> rows = {
        {QDate(2000, 7, 1), 100.0, QStringLiteral("E"), 1},     {QDate(2001, 6, 30), 100.5, QStringLiteral("W"), 9},
        {QDate(2001, 7, 1), 500.0, QStringLiteral("e"), 10},    {QDate(2000, 6, 30), 99.0, QStringLiteral("X"), 2},
        {null, 150.0, QStringLiteral("E"), null},                {QDate(2000, 12, 31), null, null, 5},
        {QDate(1999, 1, 1), -3.0, QStringLiteral("D"), 0},       {null, null, null, null},
    };
    // The id is the vector index, so ids selected by SQL and indexes accepted by the formula can
    // be compared directly.
    for (size_t i = 0; i < rows.size(); ++i) {
        q.prepare(QStringLiteral("INSERT INTO t VALUES (?, ?, ?, ?, ?)"));
        q.addBindValue(int(i));
        q.addBindValue(rows[i].date);
        q.addBindValue(rows[i].amount);
        q.addBindValue(rows[i].region);
        q.addBindValue(rows[i].orderId);
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    }
    const char *const formulas[] = {
        "{Orders.Order Date} in Date(2000,7,1) to Date(2001,6,30) AND {Orders.Amount} > 100",
        "NOT ({Orders.Order Date} in Date(2000,7,1) to Date(2001,6,30)) OR NOT ({Orders.Amount} <> 100)",
        "NOT (NOT ({Orders.Amount} < 100.5))",
        "{Customer.Region} in ['E', 'W' ] OR {Orders.Order ID} in 2 to 9",
        "NOT ({Customer.Region} = 'E') AND NOT ({Customer.Region} in ['X', 'D'])",
        "{Orders.Order Date} >= Date(2000,12,31) AND NOT ({Orders.Amount} > 1000)",
        "{Orders.Order ID} = 0 OR {Orders.Order ID} <= 1",
    };
    // Each formula must translate completely; the rows SQL selects are then compared with the rows
    // the formula itself accepts.
    for (const char *text : formulas) {
        FormulaProgram program(formulaReport());
        int f = -1;
        const SqlCondition s = translated(program, QString::fromUtf8(text), &f);
        ASSERT_TRUE(s.complete) << text;
        QSqlQuery select(db);
        // ORDER BY id yields ascending ids, the same order in which the loop below collects
        // indexes.
        select.prepare(QStringLiteral("SELECT id FROM t WHERE ") + s.sql + QStringLiteral(" ORDER BY id"));
        // Values are bound by position, in the order of the ? placeholders in s.sql.
        for (const QVariant &v : s.values)
            select.addBindValue(v);
        ASSERT_TRUE(select.exec()) << select.lastError().text().toStdString() << " " << s.sql.toStdString();
        std::vector<int> bySql, byFormula;
        while (select.next())
            bySql.push_back(select.value(0).toInt());
        // The context is bound to this program; clearing it for each row keeps the previous row's
        // fields out.
        FakeContext context(&program);
        for (size_t i = 0; i < rows.size(); ++i) {
            context.clear();
            // Each column value is given a kind: the amount as currency and the order ID as a
            // number, so the formula compares them as such.
            context.set(QStringLiteral("Orders.Order Date"), FormulaValue::fromVariant(ValueKind::Date, rows[i].date));
            context.set(QStringLiteral("Orders.Amount"), FormulaValue::fromVariant(ValueKind::Currency, rows[i].amount));
            context.set(QStringLiteral("Customer.Region"), FormulaValue::fromVariant(ValueKind::String, rows[i].region));
            context.set(QStringLiteral("Orders.Order ID"), FormulaValue::fromVariant(ValueKind::Number, rows[i].orderId));
            if (program.isTrue(f, context))
                byFormula.push_back(int(i));
        }
        // Both lists hold ascending indexes, so equality means the same rows.
        EXPECT_EQ(bySql, byFormula) << text << "\n" << s.sql.toStdString();
    }
    db.close();
}

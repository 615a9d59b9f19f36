// What each database's dialect must get right, run once on SQLite and once on PostgreSQL.
#include "storefixture.h"

#include "store/sqldialect.h"
#include "store/storeerror.h"
#include "store/tableschema.h"

#include <QSqlQuery>

using namespace qv;
using namespace qv::test;

namespace {

class DialectTest : public StoreFixture
{
protected:
    //! The code of the StoreError \a operation throws; 0 when it throws none.
    template<typename F>
    StoreErrorCode errorOf(F &&operation)
    {
        try {
            operation();
        } catch (const StoreError &e) {
            return e.code();
        }
        return StoreErrorCode(0);
    }

    //! The single value \a sql reads.
    QVariant valueOf(const QString &sql)
    {
        QSqlQuery query = session.prepare(sql, QStringLiteral("Probe"));
        session.exec(query, QStringLiteral("Probe"), QString());
        return query.next() ? query.value(0) : QVariant();
    }
};

} // namespace

TEST_F(DialectTest, OddIdentifiersAreQuotedIntoExactlyThemselves)
{
    // Names that break unquoted or half-quoted SQL; those differing only by a
    // quote must stay different columns.
    const QStringList names{QStringLiteral("Validation #"), QStringLiteral("grp-link"),   QStringLiteral("a\"b"),
                            QStringLiteral("a\"\"b"),       QStringLiteral("ab"),         QStringLiteral("\""),
                            QStringLiteral("select"),       QStringLiteral("x y"),        QStringLiteral("it's"),
                            QStringLiteral("semi;colon--"), QStringLiteral("Table.Field"), QStringLiteral("Größe"),
                            QStringLiteral("1st")};
    const QString table = QStringLiteral("odd \"table\" -- it's");
    QStringList columns;
    QStringList quotedNames;
    for (const QString &name : names) {
        quotedNames << SqlDialect::quoted(name);
        columns << SqlDialect::quoted(name) + QStringLiteral(" integer");
    }
    EXPECT_FALSE(valueOf(session.dialect().tableExistsQuery(table)).toBool());
    session.execSql(QStringLiteral("CREATE TABLE %1 (%2)").arg(SqlDialect::quoted(table), columns.join(QStringLiteral(", "))),
                    QStringLiteral("Probe"));
    EXPECT_TRUE(valueOf(session.dialect().tableExistsQuery(table)).toBool());

    QSqlQuery insert = session.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                           .arg(SqlDialect::quoted(table), quotedNames.join(QStringLiteral(", ")),
                                                QStringList(names.size(), QStringLiteral("?")).join(QStringLiteral(", "))),
                                       QStringLiteral("Probe"));
    for (int i = 0; i < names.size(); ++i)
        insert.bindValue(i, i + 1);
    session.exec(insert, QStringLiteral("Probe"), QString());
    for (int i = 0; i < names.size(); ++i) {
        EXPECT_EQ(valueOf(QStringLiteral("SELECT %1 FROM %2").arg(SqlDialect::quoted(names[i]), SqlDialect::quoted(table))).toInt(),
                  i + 1)
            << names[i].toStdString();
    }
}

TEST_F(DialectTest, TheTablesThemselvesHoldRowsToTheFieldLimits)
{
    // Rows written past the cursors (by another tool, or a later release) meet
    // the same limits: the column types and checks of each database.
    const SqlDialect &dialect = session.dialect();
    const int size = InternalTables::access().field(QStringLiteral("Description"))->size;
    struct Case
    {
        const char *what;
        const char *field;
        QVariant value;
        bool accepted;
    };
    const QList<Case> cases = {
        {"text of its size", "Description", QString(size, u'x'), true},
        {"text of its size in accented letters", "Description", QString(size, QChar(0xE9)), true},
        {"text past its size", "Description", QString(size + 1, u'x'), false},
        {"no text at all", "Description", QVariant(QMetaType(QMetaType::QString)), false},
        {"short at its top", "Max Password Days", 32767, true},
        {"short at its bottom", "Max Password Days", -32768, true},
        {"short past its top", "Max Password Days", 32768, false},
        {"short past its bottom", "Max Password Days", -32769, false},
        {"empty short", "Max Password Days", QVariant(), true},
        {"true", "Suspended", dialect.toDb(FieldType::Boolean, true), true},
        {"false", "Suspended", dialect.toDb(FieldType::Boolean, false), true},
        {"a number that is no Boolean", "Suspended", 2, false},
    };
    for (const Case &c : cases) {
        QSqlQuery insert = session.prepare(QStringLiteral("INSERT INTO %1 (%2, %3) VALUES ('x', ?)")
                                               .arg(SqlDialect::quoted(InternalTables::access().sqlName),
                                                    SqlDialect::quoted(QStringLiteral("Access Group")),
                                                    SqlDialect::quoted(QString::fromLatin1(c.field))),
                                           QStringLiteral("Probe"));
        insert.bindValue(0, c.value);
        const StoreErrorCode error = errorOf([&] { session.exec(insert, QStringLiteral("Probe"), QString()); });
        EXPECT_EQ(error, c.accepted ? StoreErrorCode(0) : StoreErrorCode::Sql) << c.what;
    }
}

TEST_F(DialectTest, NumbersOfDeletedRowsAreNotGivenAgainNorLostByMaintenance)
{
    // The hidden row number of a table without a counter is what a bookmark holds.
    TableCursor aliases(session, InternalTables::aliasList());
    aliases.open();
    for (const char *alias : {"first", "second"}) {
        aliases.insert();
        aliases[QStringLiteral("List Alias")].setString(QString::fromLatin1(alias));
        aliases.post();
    }
    const Bookmark second = aliases.bookmark();
    aliases.remove();
    aliases.insert();
    aliases[QStringLiteral("List Alias")].setString(QStringLiteral("third"));
    aliases.post();
    EXPECT_FALSE(aliases.gotoBookmark(second)) << "the deleted row's number was given again";
    aliases.close();

    TableCursor sessions(session, InternalTables::session());
    sessions.open();
    addSession(sessions, QStringLiteral("ann"), QStringLiteral("Sales"));
    const int highest = addSession(sessions, QStringLiteral("bob"), QStringLiteral("Sales"));
    ASSERT_TRUE(sessions.locate(QStringLiteral("Validation #"), highest));
    sessions.remove();
    sessions.close();
    for (const TableDef *table : {&InternalTables::session(), &InternalTables::aliasList()}) {
        session.pack(*table);
        session.reindex(*table);
    }
    sessions.open();
    EXPECT_EQ(sessions.recordCount(), 1);
    EXPECT_GT(addSession(sessions, QStringLiteral("cy"), QStringLiteral("Sales")), highest);
    aliases.open();
    EXPECT_EQ(aliases.recordCount(), 2);
    EXPECT_TRUE(aliases.locate(QStringLiteral("List Alias"), QStringLiteral("third")));
    const StoreCheck check = session.check();
    EXPECT_TRUE(check.ok()) << check.problems.join(QLatin1Char('\n')).toStdString();
}

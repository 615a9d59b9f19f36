/*
 * Tests the rules behind adding and editing report groups, run against a scratch store that starts
 * with two groups. Each test builds a ReportGroupRules through forAdd or forEdit on the fixture's
 * session and its report-group cursor RGroupTbl. It then feeds okClick an input and checks the
 * message that comes back, where an empty message means success. Last, it compares the rows now in
 * the table. stored() reads the table through a cursor of its own, so its checks see what was
 * written wherever the shared cursor stands.
 */
#include "catalogue/reportgrouprules.h"
#include "shell/shellfixture.h"
#include "store/tableschema.h"

namespace qv::test {
namespace {

//! Report groups "SALES" ("Sales figures") and "STOCK" ("Stock", disabled) on a scratch store.
class ReportGroupRulesTest : public ShellFixture
{
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        // The shared cursor must be open before add() inserts through it and before any rules
        // object is built on it.
        data.RGroupTbl.open();
        add(QStringLiteral("SALES"), QStringLiteral("Sales figures"), false);
        add(QStringLiteral("STOCK"), QStringLiteral("Stock"), true);
    }
    void add(const QString &name, const QString &description, bool disabled)
    {
        data.RGroupTbl.insert();
        data.RGroupTbl[QStringLiteral("Report Group")].setString(name);
        data.RGroupTbl[QStringLiteral("Description")].setString(description);
        data.RGroupTbl[QStringLiteral("Disabled")].setBoolean(disabled);
        // Posting writes the row. The seeded pair gives later cases a name (SALES) and a
        // description (Stock) that are already taken.
        data.RGroupTbl.post();
    }
    //! Every group as "name|description|disabled", in key order.
    QStringList stored()
    {
        QStringList rows;
        // A separate cursor leaves RGroupTbl where it stands, which the edit test relies on when
        // it reads the cursor after okClick.
        TableCursor all(data.ownSession, InternalTables::reportGroup());
        all.open();
        for (bool more = all.findFirst(); more; more = all.findNext())
            rows << all[QStringLiteral("Report Group")].asString() + u'|' + all[QStringLiteral("Description")].asString()
                        + u'|' + (all[QStringLiteral("Disabled")].asBoolean() ? u'1' : u'0');
        // Sorting makes the result independent of the store's key order. QString compares by code
        // unit, so "O'B*" and "SALES" come before "prv8" and "sales".
        std::sort(rows.begin(), rows.end());
        return rows;
    }
};

TEST_F(ReportGroupRulesTest, AddChecksInOrderAndWritesTheTrimmedGroup)
{
    struct Case
    {
        const char *what;
        ReportGroupInput input;
        QString message;
    };
    // The cases share one store, so each success stays for the later ones. The failures show the
    // order of checks: an all-blank name fails before the blank description is looked at. A name
    // padded with blanks is trimmed before the duplicate test, so " SALES " clashes. Lowercase
    // "sales" and "stock" pass, so names and descriptions are compared case-sensitively.
    const Case cases[] = {
        {"empty name", {QStringLiteral("  "), QString(), false}, QStringLiteral("Group name cannot be empty")},
        {"empty description", {QStringLiteral("NEW"), QStringLiteral(" "), false}, QStringLiteral("Description cannot be empty")},
        {"name taken", {QStringLiteral(" SALES "), QStringLiteral("Other"), false}, QStringLiteral("The group 'SALES' already exists")},
        {"description taken", {QStringLiteral("NEW"), QStringLiteral("Stock"), false},
         QStringLiteral("Some other group has the same description")},
        {"name too long", {QString(13, u'N'), QStringLiteral("Long"), false},
         QStringLiteral("Group name cannot be longer than 12 characters")},
        {"names compare exactly", {QStringLiteral("sales"), QStringLiteral("stock"), false}, QString()},
        {"quotes and stars are names", {QStringLiteral("O'B*"), QStringLiteral("Sales* 'quoted'"), true}, QString()},
        {"a name like a private group", {QStringLiteral("prv8"), QStringLiteral("Someone's"), false}, QString()},
    };
    for (const Case &c : cases) {
        // A fresh rules object for every case, built on the same cursor that a successful okClick
        // leaves on the new row.
        ReportGroupRules rules = ReportGroupRules::forAdd(data.ownSession, data.RGroupTbl);
        EXPECT_EQ(rules.caption(), QStringLiteral("Add Report Group"));
        EXPECT_TRUE(rules.nameEnabled());
        EXPECT_EQ(rules.okClick(c.input), c.message) << c.what;
        if (c.message.isEmpty()) { // the cursor stands on the new row
            EXPECT_EQ(data.RGroupTbl[QStringLiteral("Report Group")].asString(), c.input.name.trimmed()) << c.what;
        }
    }
    // Five rows: the two seeded ones plus the three successful cases. The quotes case was written
    // with disabled set, so it shows 1.
    EXPECT_EQ(stored(), (QStringList{"O'B*|Sales* 'quoted'|1", "SALES|Sales figures|0", "STOCK|Stock|1",
                                     "prv8|Someone's|0", "sales|stock|0"}));
}

TEST_F(ReportGroupRulesTest, EditKeepsTheNameAndRefusesAnotherGroupsDescription)
{
    // forEdit takes its group from the row under the cursor, so the cursor must stand on STOCK
    // when the rules are built.
    ASSERT_TRUE(data.RGroupTbl.locate(QStringLiteral("Report Group"), QStringLiteral("STOCK")));
    ReportGroupRules rules = ReportGroupRules::forEdit(data.ownSession, data.RGroupTbl);
    EXPECT_EQ(rules.caption(), QStringLiteral("Edit Report Group"));
    EXPECT_FALSE(rules.nameEnabled());
    EXPECT_EQ(rules.initialName(), QStringLiteral("STOCK"));
    EXPECT_EQ(rules.initialDescription(), QStringLiteral("Stock"));
    EXPECT_TRUE(rules.initialDisabled());

    data.RGroupTbl.findFirst(); // the cursor wanders off meanwhile
    // Even with the cursor elsewhere, the rules still edit STOCK, so the description held by SALES
    // counts as another group's and is refused.
    EXPECT_EQ(rules.okClick({QString(), QStringLiteral("Sales figures"), false}),
              QStringLiteral("Some other group has the same description"));
    EXPECT_EQ(rules.okClick({QString(), QStringLiteral(" Stock "), false}), QString()); // its own, unchanged
    // The name given while editing is ignored. STOCK keeps its name, and only the description and
    // the disabled flag change in the stored row.
    EXPECT_EQ(rules.okClick({QStringLiteral("RENAMED"), QStringLiteral("Stock on hand"), false}), QString());
    EXPECT_EQ(data.RGroupTbl[QStringLiteral("Report Group")].asString(), QStringLiteral("STOCK"));
    EXPECT_EQ(stored(), (QStringList{"SALES|Sales figures|0", "STOCK|Stock on hand|0"}));

    // Deleted elsewhere before Ok: nothing is written anywhere.
    TableCursor other(data.ownSession, InternalTables::reportGroup());
    other.open();
    ASSERT_TRUE(other.locate(QStringLiteral("Report Group"), QStringLiteral("STOCK")));
    // Removing the row through a second cursor leaves the rules object holding the name of a row
    // that is gone.
    other.remove();
    EXPECT_EQ(rules.okClick({QString(), QStringLiteral("Back again"), false}),
              QStringLiteral("The group 'STOCK' is missing (deleted elsewhere?)"));
    EXPECT_EQ(stored(), (QStringList{"SALES|Sales figures|0"}));
}

} // namespace
} // namespace qv::test

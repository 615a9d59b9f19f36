/*
 * Shared setup for the tree-view tests: a scratch store with the report group, report, group link,
 * access group and user tables open, prompts sent to a scripted service, and a session context for
 * a fixed user. Three myTTreeView subclasses point the tree's configuration at those cursors for
 * reports, users and links. Their overrides either record their own name in a list, answer a
 * window through a std::function set by the test, or hand off to the base class's common routines.
 * The fixture's helpers insert and post rows before a tree is built, and outline flattens a built
 * tree into indented text for comparison. reportMenu gives the item list a reports tree takes
 * through setMenuItems before build.
 */
#pragma once

#include "../store/storefixture.h"

#include "access/mytreeview.h"
#include "platform/scriptedpromptservice.h"
#include "session/sessioncontext.h"
#include "store/filterexpression.h"
#include "store/tableschema.h"
#include "support/testsupport.h"

#include <functional>
#include <optional>
#include <ostream>

// Readable failures for the tree outlines.
inline void PrintTo(const QStringList &lines, std::ostream *out)
{
    *out << "\n";
    // gtest uses this overload when a failed expectation prints a QStringList; the bars around
    // each line show the leading spaces that outline uses for indentation.
    for (const QString &line : lines)
        *out << "  |" << line.toStdString() << "|\n";
}

namespace qv::test {

//! A reports tree over the report group and report tables, with the window
//! callbacks answered by the test.
class ReportTestTree : public myTTreeView
{
public:
    // Groups come from the group cursor and reports from the report cursor, each keyed by
    // "Validation #", filed under "Report Group" and suspended through "Disabled". The report and
    // link cursors are kept for deleteGroupCommon.
    ReportTestTree(SessionContext &session, TableCursor &groups, TableCursor &reports, TableCursor &links)
        : myTTreeView(session), m_reports(reports), m_links(links)
    {
        config().groupBasedOn = TreeGroupBasis::ReportGroups;
        config().groupCursor = &groups;
        config().itemCursor = &reports;
        config().title = QStringLiteral("Reports by Report Group");
        config().itemKind = QStringLiteral("Report");
        config().itemKeyField = QStringLiteral("Validation #");
        config().itemTextField = QStringLiteral("Description");
        config().itemGroupField = QStringLiteral("Report Group");
        config().itemSuspendField = QStringLiteral("Disabled");
        config().editable = true;
        config().mayDrag = true;
        config().showEmptyGroups = true;
    }

    // Passed to addGroupCommon and editGroupCommon, so the test decides the outcome of the group
    // window before issuing the command.
    std::function<bool()> groupWindow; //!< the group window: true for OK
    std::function<bool()> itemWindow;  //!< the item's edit window
    // Tests compare this list exactly, so each stub adds its name once per call, in call order.
    QStringList calls;                 //!< the virtual operations the commands reached

protected:
    // Operations that would open a window or run a report only record that they were reached.
    void addItem() override { calls << QStringLiteral("addItem"); }
    // Delete, add-group, edit-group and edit-item go through the base class's common routines, so
    // their store work really runs and only the windows are scripted.
    void deleteItem() override { deleteItemCommon(); }
    void addGroup() override { addGroupCommon(groupWindow); }
    void deleteGroup() override { deleteGroupCommon(m_reports, m_links); }
    void editGroup() override { editGroupCommon(groupWindow); }
    void editItem() override { editItemCommon(); }
    // With no itemWindow set, the edit window counts as cancelled.
    bool editItemDialog() override { return itemWindow && itemWindow(); }
    void runItem() override { calls << QStringLiteral("runItem"); }
    void initializeItem() override { calls << QStringLiteral("initializeItem"); }
    void setItemOptions() override { calls << QStringLiteral("setItemOptions"); }
    void initializeAndSetOptions() override { calls << QStringLiteral("initializeAndSetOptions"); }
    void viewItemSetup() override { calls << QStringLiteral("viewItemSetup"); }

private:
    // References into the fixture: the cursors must outlive this tree.
    TableCursor &m_reports;
    TableCursor &m_links;
};

//! A users tree over access groups, with the logged-on user marked.
class UserTestTree : public myTTreeView
{
public:
    // Users are keyed by "User Name", shown by "Full Name", filed under "Access Group" and
    // suspended through "Suspended".
    UserTestTree(SessionContext &session, TableCursor &groups, TableCursor &users, TableCursor &links)
        : myTTreeView(session), m_users(users), m_links(links)
    {
        config().groupBasedOn = TreeGroupBasis::AccessGroups;
        config().groupCursor = &groups;
        config().itemCursor = &users;
        config().title = QStringLiteral("Users by Access Group");
        config().itemKind = QStringLiteral("User");
        config().itemKeyField = QStringLiteral("User Name");
        config().itemTextField = QStringLiteral("Full Name");
        config().itemGroupField = QStringLiteral("Access Group");
        config().itemSuspendField = QStringLiteral("Suspended");
        config().editable = true;
        config().mayDrag = true;
        config().showEmptyGroups = true;
    }

protected:
    // Adding does nothing in this tree; deleting still goes through the common routines.
    void addItem() override {}
    void deleteItem() override { deleteItemCommon(); }
    void addGroup() override {}
    void deleteGroup() override { deleteGroupCommon(m_users, m_links); }
    // The logged-on user is the item whose key equals the session's user name, "me" in
    // TreeFixture.
    bool itemIsLoggedOnUser(const QString &key) override { return key == session().userName; }

private:
    TableCursor &m_users;
    TableCursor &m_links;
};

//! A links tree: report groups holding their access group links, copied with Ctrl.
class LinkTestTree : public myTTreeView
{
public:
    // Each link row is an item, shown by its access group and filed under its report group.
    // mayCopy lets a Ctrl drag call copyItemTo instead of moving the row.
    LinkTestTree(SessionContext &session, TableCursor &groups, TableCursor &links) : myTTreeView(session)
    {
        config().groupBasedOn = TreeGroupBasis::ReportGroups;
        config().groupCursor = &groups;
        config().itemCursor = &links;
        config().title = QStringLiteral("Links");
        config().itemKind = QStringLiteral("Access Link");
        config().itemKeyField = QStringLiteral("Validation #");
        config().itemTextField = QStringLiteral("Access Group");
        config().itemGroupField = QStringLiteral("Report Group");
        config().itemSuspendField = QStringLiteral("Disabled");
        config().editable = true;
        config().mayDrag = true;
        config().mayCopy = true;
        config().showEmptyGroups = true;
    }

protected:
    void addItem() override {}
    void deleteItem() override {}
    void addGroup() override {}
    void deleteGroup() override {}
    // The access group is read from the current link row before insert() starts the new row. The
    // copy takes the target group and suspension from the arguments. The second argument is
    // ignored, and the copy always reports success.
    bool copyItemTo(const QString &groupKey, const QString &, bool disabled) override
    {
        TableCursor &links = *config().itemCursor;
        const QString accessGroup = links[QStringLiteral("Access Group")].asString();
        links.insert();
        links[QStringLiteral("Access Group")].setString(accessGroup);
        links[QStringLiteral("Report Group")].setString(groupKey);
        links[QStringLiteral("Disabled")].setBoolean(disabled);
        links.post();
        return true;
    }
};

//! A scratch store with the four tables open, prompts answered by the test.
class TreeFixture : public StoreFixture
{
protected:
    // The base SetUp runs first because the cursors use its session. The scripted prompt service
    // is installed before any tree can ask a question.
    void SetUp() override
    {
        StoreFixture::SetUp();
        PromptService::setInstance(&prompts);
        // Every cursor is opened here, so the add helpers and the trees may use them straight
        // away.
        for (TableCursor *c : {&groups, &reports, &links, &accessGroups, &users})
            c->open();
        // The session user given to the trees: UserTestTree marks "me" as logged on.
        context.userName = QStringLiteral("me");
        context.userNumber = 7;
        context.accessGroup = QStringLiteral("Admin");
    }
    // The global instance is cleared so nothing keeps pointing at this fixture's prompt service
    // after it is destroyed.
    void TearDown() override { PromptService::setInstance(nullptr); }

    // Passing std::nullopt for disabled leaves "Disabled" unset, so a tree can be tried on a null
    // field. The default writes false.
    void addGroup(const QString &key, const QString &description, std::optional<bool> disabled = false)
    {
        groups.insert();
        groups[QStringLiteral("Report Group")].setString(key);
        groups[QStringLiteral("Description")].setString(description);
        if (disabled)
            groups[QStringLiteral("Disabled")].setBoolean(*disabled);
        groups.post();
    }
    // The returned number is read after post(), once the store has given the row its "Validation
    // #". Tests use it as the item key, for example itemIndex("A", QString::number(report)).
    int addReport(const QString &description, const QString &group, std::optional<bool> disabled = false)
    {
        reports.insert();
        reports[QStringLiteral("Description")].setString(description);
        reports[QStringLiteral("Report Group")].setString(group);
        reports[QStringLiteral("Configuration")].setString(QStringLiteral("; <Empty>"));
        if (disabled)
            reports[QStringLiteral("Disabled")].setBoolean(*disabled);
        reports.post();
        return reports[QStringLiteral("Validation #")].asInteger();
    }
    // Unlike the group and report helpers, a link always gets "Disabled" written.
    int addLink(const QString &accessGroup, const QString &reportGroup, bool disabled = false)
    {
        links.insert();
        links[QStringLiteral("Access Group")].setString(accessGroup);
        links[QStringLiteral("Report Group")].setString(reportGroup);
        links[QStringLiteral("Disabled")].setBoolean(disabled);
        links.post();
        return links[QStringLiteral("Validation #")].asInteger();
    }
    void addAccessGroup(const QString &key, const QString &description, bool suspended = false)
    {
        accessGroups.insert();
        accessGroups[QStringLiteral("Access Group")].setString(key);
        accessGroups[QStringLiteral("Description")].setString(description);
        accessGroups[QStringLiteral("Suspended")].setBoolean(suspended);
        accessGroups.post();
    }
    void addUser(const QString &name, const QString &fullName, const QString &group, bool suspended = false)
    {
        users.insert();
        users[QStringLiteral("User Name")].setString(name);
        users[QStringLiteral("Full Name")].setString(fullName);
        users[QStringLiteral("Access Group")].setString(group);
        users[QStringLiteral("Suspended")].setBoolean(suspended);
        users.post();
    }

    //! The tree as indented lines: the root, "  " + group, "    " + item.
    static QStringList outline(const myTTreeView &tree)
    {
        QStringList lines;
        const QModelIndex root = tree.rootIndex();
        if (!root.isValid())
            return lines;
        lines << tree.nodeText(root);
        for (int g = 0; g < tree.rowCount(root); ++g) {
            const QModelIndex group = tree.index(g, 0, root);
            lines << QStringLiteral("  ") + tree.nodeText(group);
            for (int i = 0; i < tree.rowCount(group); ++i)
                lines << QStringLiteral("    ") + tree.nodeText(tree.index(i, 0, group));
        }
        return lines;
    }

    // Installed as the PromptService instance in SetUp.
    ScriptedPromptService prompts;
    // The SessionContext passed to every test tree.
    SessionContext context;
    // Each cursor is built on the store session from StoreFixture, with the schema of one internal
    // table.
    TableCursor groups{session, InternalTables::reportGroup()};
    TableCursor reports{session, InternalTables::report()};
    TableCursor links{session, InternalTables::groupLink()};
    TableCursor accessGroups{session, InternalTables::access()};
    TableCursor users{session, InternalTables::user()};
};

} // namespace qv::test

namespace qv::test {

//! A reports tree's pop-up menu, item by item as its window lists them.
inline QVector<TreeMenuItem> reportMenu()
{
    // Forwards any argument list to TreeMenuItem::entry: name, text, a number, an optional
    // shortcut, and an optional parent index.
    const auto item = [](auto... args) { return TreeMenuItem::entry(args...); };
    QVector<TreeMenuItem> m;
    m << item("RunReport", "Run Report", 66, "F4") << TreeMenuItem::separatorItem()
      << item("ShowAll", "Show All", 1, "Ctrl+S") << item("HideAll", "Hide All", 2, "Ctrl+H")
      << TreeMenuItem::separatorItem() << item("Activate", "Activate", 3, "Ins") << item("Suspend", "Suspend", 4, "Del")
      << TreeMenuItem::separatorItem() << item("AddReport", "Add Report", 8) << item("EditReport", "Edit Report", 9)
      << item("DeleteReport", "Delete Report", 10) << TreeMenuItem::separatorItem() << item("AddGroup", "Add Group", 16)
      << item("EditGroup", "Edit Group", 17) << item("DeleteGroup", "Delete Group", 18) << TreeMenuItem::separatorItem();
    TreeMenuItem prepare = item("PrepareReport", "Prepare Report", 64);
    prepare.subMenu = true;
    // The index that "PrepareReport" is about to take, read before it is appended. Sixteen entries
    // precede it (indexes 0 to 15), so holder is 16. The three entries that pass holder sit under
    // it, while "ViewReportSetup" does not.
    const int holder = int(m.size());
    // In a Qt menu text, "&&" shows a single ampersand instead of marking a mnemonic.
    m << prepare << item("SetOptions", "Set Options", 67, "Ctrl+O", holder)
      << item("InitializeOnly", "Initialize Only", 64, "Ctrl+I", holder)
      << item("InitializeAndSetOptions", "Initialize && Set Options", 68, "Ctrl+B", holder)
      << item("ViewReportSetup", "View Report Setup", 65, "Ctrl+V") << TreeMenuItem::separatorItem()
      << item("Refresh", "Refresh", 32, "Ctrl+R");
    // Hidden and disabled from the start; the widget test expects its action to stay invisible
    // whatever node is selected.
    TreeMenuItem privates = item("ShowPrivates", "Show 'PRIVATE's", 69);
    privates.visible = false;
    privates.enabled = false;
    privates.checkable = true;
    m << privates;
    return m;
}

} // namespace qv::test

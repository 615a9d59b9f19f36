/*
 * Adapts the generic tree view to report groups and reports. The constructor opens the group,
 * report and link tables and sets grouping, fields and edit rights from the session's rights. The
 * overrides pass each menu command to catalogue rules, dialogs or prepareReport. Level 1 nodes are
 * groups and level 2 nodes are reports keyed by "Validation #". Dialogs open through injected
 * functions when set and as real windows otherwise. Icons are drawn in code and cached per number.
 * preparePopup must run before a command's enabled state is read, which is why doubleClick calls
 * it first.
 */
#include "reports/reportviewtree.h"

#include "catalogue/reportdialogrules.h"
#include "engine/enginelog.h"
#include "platform/promptservice.h"
#include "platform/registry.h"
#include "reports/addreportdialog.h"
#include "reports/reportgroupdialog.h"
#include "session/sessioncontext.h"
#include "store/datamodules.h"
#include "store/tablecursor.h"

#include <QApplication>
#include <QColor>
#include <QCursor>
#include <QHash>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace qv {

namespace {

// The report table's key field; a report node's key holds its integer value as text.
const QString kNumber = QStringLiteral("Validation #");

//! Draws one of the reports tree's icons at \a size pixels.
QPixmap drawIcon(int number, int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Scaling lets every shape be drawn on a 16-unit grid at any pixel size, for example doubled
    // at 32 pixels.
    p.scale(size / 16.0, size / 16.0);
    // The two suspended numbers draw the same shape as their active forms, greyed, with a red
    // cross line added below.
    const bool crossed = number == TreportViewTree::reportIcons.suspendedGroup
        || number == TreportViewTree::reportIcons.suspendedItem;
    if (number == TreportViewTree::reportIcons.group || number == TreportViewTree::reportIcons.suspendedGroup) {
        // A folder.
        const QColor colour = crossed ? QColor(0xa0, 0xa0, 0xa0) : QColor(0xe0, 0xa8, 0x30);
        p.setPen(colour.darker(160));
        p.setBrush(colour);
        QPainterPath folder;
        folder.moveTo(1.5, 3.5);
        folder.lineTo(6.5, 3.5);
        folder.lineTo(8, 5);
        folder.lineTo(14.5, 5);
        folder.lineTo(14.5, 13.5);
        folder.lineTo(1.5, 13.5);
        folder.closeSubpath();
        p.drawPath(folder);
    } else if (number == TreportViewTree::reportIcons.item || number == TreportViewTree::reportIcons.suspendedItem) {
        // A page with a folded corner and lines of text.
        const QColor colour = crossed ? QColor(0xd8, 0xd8, 0xd8) : QColor(0xf4, 0xf8, 0xff);
        p.setPen(QColor(0x40, 0x50, 0x70));
        p.setBrush(colour);
        QPainterPath page;
        page.moveTo(3.5, 1.5);
        page.lineTo(10, 1.5);
        page.lineTo(12.5, 4);
        page.lineTo(12.5, 14.5);
        page.lineTo(3.5, 14.5);
        page.closeSubpath();
        p.drawPath(page);
        p.setPen(crossed ? QColor(0x90, 0x90, 0x90) : QColor(0x30, 0x60, 0xa0));
        // Four text lines, at y 6, 8, 10 and 12.
        for (int y = 6; y <= 12; y += 2)
            p.drawLine(QPointF(5, y), QPointF(11, y));
    } else {
        // The root: a cabinet.
        p.setPen(QColor(0x20, 0x40, 0x70));
        p.setBrush(QColor(0x30, 0x60, 0xa0));
        p.drawRect(QRectF(2.5, 2.5, 11, 11));
        p.setPen(QColor(0xd0, 0xe0, 0xf0));
        p.drawLine(QPointF(3, 8), QPointF(13, 8));
    }
    if (crossed) {
        p.setPen(QPen(QColor(0xc0, 0x20, 0x20), 2));
        p.drawLine(QPointF(3, 3), QPointF(13, 13));
    }
    p.end();
    return pixmap;
}

} // namespace

TreportViewTree::TreportViewTree(SessionContext &session, StoreSession &store, TrptFormData &data, Registry &registry,
                                 QObject *parent)
    : myTTreeView(session, parent), m_store(store), m_data(data), m_registry(registry)
{
    // Each of the three tables is opened only when it is not already open.
    for (TableCursor *c : {&data.RGroupTbl, &data.ReportTbl, &data.GrpLinkTbl})
        if (!c->isOpen())
            c->open();
    // Managers get an editable, draggable tree with private reports hidden at first; other users
    // get a read-only tree that shows them.
    const bool manage = session.rights.manageReports;
    TreeConfig &c = config();
    c.groupBasedOn = TreeGroupBasis::ReportGroups;
    c.groupCursor = &data.RGroupTbl;
    c.itemCursor = &data.ReportTbl;
    c.title = QStringLiteral("Reports by Report Group");
    c.itemKind = QStringLiteral("Report");
    c.itemKeyField = kNumber;
    c.itemTextField = QStringLiteral("Description");
    c.itemGroupField = QStringLiteral("Report Group");
    c.itemSuspendField = QStringLiteral("Disabled");
    c.editable = manage;
    c.mayDrag = manage;
    c.mayCopy = false;
    c.showEmptyGroups = true;
    c.expandAll = true;
    c.showPrivate = !manage;
    setIconProvider([](int number) { return iconFor(number); });
}

TreportViewTree::~TreportViewTree() = default;

QVariant TreportViewTree::iconFor(int number)
{
    // The cache is shared by every tree and only grows; each number is drawn once, at 16 and 32
    // pixels.
    static QHash<int, QIcon> cache;
    if (auto found = cache.constFind(number); found != cache.constEnd())
        return QVariant::fromValue(*found);
    QIcon icon;
    for (int size : {16, 32})
        icon.addPixmap(drawIcon(number, size));
    cache.insert(number, icon);
    return QVariant::fromValue(icon);
}

QVector<TreeMenuItem> TreportViewTree::menuItemsA()
{
    // Forwards any argument list to TreeMenuItem::entry, to keep the long menu list short.
    const auto item = [](auto... args) { return TreeMenuItem::entry(args...); };
    using namespace TreeCommand;
    QVector<TreeMenuItem> m;
    m << item("RunReport", "Run Report", RunItem, "F4") << TreeMenuItem::separatorItem()
      << item("ShowAll", "Show All", ShowAll, "Ctrl+S") << item("HideAll", "Hide All", HideAll, "Ctrl+H")
      << TreeMenuItem::separatorItem() << item("Activate", "Activate", Activate, "Ins")
      << item("Suspend", "Suspend", Suspend, "Del") << TreeMenuItem::separatorItem()
      << item("AddReport", "Add Report", AddItem) << item("EditReport", "Edit Report", EditItem)
      << item("DeleteReport", "Delete Report", DeleteItem) << TreeMenuItem::separatorItem()
      << item("AddGroup", "Add Group", AddGroup) << item("EditGroup", "Edit Group", EditGroup)
      << item("DeleteGroup", "Delete Group", DeleteGroup) << TreeMenuItem::separatorItem();
    TreeMenuItem prepare = item("PrepareReport", "Prepare Report", InitializeItem);
    prepare.subMenu = true;
    // holder is the index prepare is about to get, so the three entries after it name it as their
    // parent and form its submenu.
    const int holder = int(m.size());
    m << prepare << item("SetOptions", "Set Options", SetItemOptions, "Ctrl+O", holder)
      << item("InitializeOnly", "Initialize Only", InitializeItem, "Ctrl+I", holder)
      << item("InitializeAndSetOptions", "Initialize && Set Options", InitializeAndSetOptions, "Ctrl+B", holder)
      << item("ViewReportSetup", "View Report Setup", ViewItemSetup, "Ctrl+V") << TreeMenuItem::separatorItem()
      << item("Refresh", "Refresh", Refresh, "Ctrl+R");
    // Starts hidden and disabled; preparePopup shows and enables it for managers.
    TreeMenuItem privates = item("ShowPrivates", "Show 'PRIVATE's", TogglePrivate);
    privates.visible = false;
    privates.enabled = false;
    privates.checkable = true;
    m << privates;
    return m;
}

void TreportViewTree::filterGroups()
{
    TableCursor &groups = m_data.RGroupTbl;
    // The group filter depends on the session, editability, the private setting and the group link
    // table.
    groups.setFilter(catalogue::reportGroupFilter(session(), config().editable, config().showPrivate, m_data.GrpLinkTbl));
    groups.setFiltered(true);
}

bool TreportViewTree::selectedReport(QString *groupKey, int *number) const
{
    const QModelIndex node = selected();
    // Only a level 2 node is a report; a group or the root gives false.
    if (!node.isValid() || level(node) != 2)
        return false;
    bool ok = false;
    const int n = nodeKey(node).toInt(&ok);
    // A key that is not an integer counts as no report selected.
    if (!ok)
        return false;
    if (groupKey)
        *groupKey = nodeKey(node.parent());
    if (number)
        *number = n;
    return true;
}

void TreportViewTree::preparePopup()
{
    myTTreeView::preparePopup();
    using namespace TreeCommand;
    QVector<TreeMenuItem> items = menuItems();
    const Rights &rights = session().rights;

    const QModelIndex node = selected();
    const bool report = node.isValid() && level(node) == 2;
    // A report whose node shows the suspended image is selectable but not runnable.
    const bool runnable = report && nodeImage(node) != icons().suspendedItem;

    // Finds the first non-separator entry for a command, matching top-level or submenu entries by
    // subItem. InitializeItem is both the submenu holder and Initialize Only, so with the default
    // the holder is found.
    auto indexOf = [&items](int command, bool subItem = false) {
        for (int i = 0; i < items.size(); ++i)
            if (!items[i].separator && commandOf(items[i].command) == command && (items[i].parent >= 0) == subItem)
                return i;
        return -1;
    };
    // Run Report, and the preparing commands where they are offered, need a report that is not disabled.
    if (int i = indexOf(RunItem); i >= 0)
        items[i].enabled = runnable;
    const int holder = indexOf(InitializeItem);
    // The holder and View Report Setup are changed only when visible, so a hidden entry keeps its
    // state from the base view.
    for (int i : {holder, indexOf(ViewItemSetup)})
        if (i >= 0 && items[i].visible)
            items[i].enabled = runnable;
    // Submenu entries are enabled only when they are both visible and runnable.
    for (TreeMenuItem &sub : items)
        if (holder >= 0 && sub.parent == holder)
            sub.enabled = sub.visible && runnable;

    // Without the right to run reports there is no Run Report, nor its separator.
    if (!rights.runReports) {
        if (int i = indexOf(RunItem); i >= 0) {
            items[i].visible = items[i].enabled = false;
            // The separator right after Run Report is hidden with it.
            if (i + 1 < items.size() && items[i + 1].separator)
                items[i + 1].visible = false;
        }
    }

    // A user's own private reports are theirs to change, whatever their rights.
    if (!rights.manageReports && report && nodeKey(node.parent()) == session().privateGroupName()) {
        // Each of these four entries, and any separator just before or after it, is shown and
        // enabled for a report in the user's private group.
        for (int command : {Activate, Suspend, EditItem, DeleteItem}) {
            const int i = indexOf(command);
            if (i < 0)
                continue;
            items[i].visible = items[i].enabled = true;
            if (i > 0 && items[i - 1].separator)
                items[i - 1].visible = true;
            if (i + 1 < items.size() && items[i + 1].separator)
                items[i + 1].visible = true;
        }
    }

    if (int i = indexOf(TogglePrivate); i >= 0) {
        // The toggle is offered only to managers, and its check mark mirrors the current private
        // setting.
        items[i].visible = items[i].enabled = rights.manageReports;
        items[i].checked = config().showPrivate;
    }
    // The entries were changed on a copy, which now replaces the menu.
    setMenuItems(items);
}

bool TreportViewTree::maySuspend(const QModelIndex &node)
{
    // A manager's tree is editable, so every node may be suspended.
    if (config().editable)
        return true;
    return level(node) == 2 && nodeKey(node.parent()) == session().privateGroupName();
}

void TreportViewTree::doubleClick(const QModelIndex &node)
{
    // Selecting the clicked node first makes preparePopup judge that node rather than the earlier
    // selection.
    if (node.isValid() && node != selected())
        select(node);
    preparePopup();
    const TreeMenuItem *run = menuItem(TreeCommand::RunItem);
    // Run Report is enabled only for a runnable report and a user with the right to run reports;
    // otherwise the double click runs nothing.
    if (run && run->enabled)
        runItem();
}

bool TreportViewTree::openReportWindow(ReportDialogRules &rules)
{
    // An injected function takes precedence; otherwise a modal TaddReportF returns true only on
    // OK.
    if (m_reportWindow)
        return m_reportWindow(rules);
    TaddReportF dialog(rules, m_registry, session().userKey(), m_dialogParent);
    return dialog.exec() == QDialog::Accepted;
}

void TreportViewTree::addItem()
{
    const QModelIndex group = selected();
    // Reports are added only under a group node.
    if (!group.isValid() || level(group) != 1)
        return;
    // The dialog works on the whole table; what the new row holds is read
    // before the cursor's own filter comes back, which may leave the row out.
    TableCursor &reports = m_data.ReportTbl;
    const bool filtered = reports.isFiltered();
    reports.setFiltered(false);
    bool ok = false;
    QString key;
    QString caption;
    bool disabled = false;
    // On an exception the cursor's filter is restored before rethrowing, so the table is not left
    // unfiltered.
    try {
        ReportDialogRules rules = ReportDialogRules::forAdd(session(), m_store, reports, nodeKey(group));
        ok = openReportWindow(rules);
        if (ok) {
            // These are read from the row just written while the cursor is still unfiltered.
            key = QString::number(reports[kNumber].asInteger());
            caption = reports[config().itemTextField].asString();
            disabled = reports[config().itemSuspendField].asBoolean();
        }
    } catch (...) {
        reports.setFiltered(filtered);
        throw;
    }
    reports.setFiltered(filtered);
    if (!ok)
        return;
    // A node is added only after OK, with the suspended or normal image from the Disabled field,
    // and the group's children are sorted again.
    const QModelIndex node = addItemNode(group, key, caption);
    setNodeImageIndex(node, disabled ? icons().suspendedItem : icons().item);
    sortChildren(group);
}

bool TreportViewTree::editItemDialog()
{
    QString group;
    if (!selectedReport(&group, nullptr))
        return false;
    ReportDialogRules rules = ReportDialogRules::forEdit(session(), m_store, m_data.ReportTbl, group);
    return openReportWindow(rules);
}

bool TreportViewTree::openGroupWindow(bool adding)
{
    // The rules are built before the check, so an injected function and the real window get the
    // same rules.
    ReportGroupRules rules = adding ? ReportGroupRules::forAdd(m_store, m_data.RGroupTbl)
                                    : ReportGroupRules::forEdit(m_store, m_data.RGroupTbl);
    if (m_groupWindow)
        return m_groupWindow(rules);
    // The rules are moved into the dialog, which owns them from here on.
    TaddRGrpF dialog(std::move(rules), m_registry, session().userKey(), m_dialogParent);
    return dialog.exec() == QDialog::Accepted;
}

void TreportViewTree::addGroup()
{
    addGroupCommon([this] { return openGroupWindow(true); });
}

void TreportViewTree::editGroup()
{
    editGroupCommon([this] { return openGroupWindow(false); });
}

void TreportViewTree::deleteGroup()
{
    deleteGroupCommon(m_data.ReportTbl, m_data.GrpLinkTbl);
}

void TreportViewTree::prepare(catalogue::ReportCommand command)
{
    int number = 0;
    if (!selectedReport(nullptr, &number))
        return;
    catalogue::PrepareContext context;
    context.opener = m_opener;
    // busy changes the cursor only when a QApplication exists, so prepare also runs under a core
    // application without widgets.
    context.busy = [](bool on) {
        if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
            return;
        if (on)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    };
    // Kept for lastPrepareResult.
    m_lastResult = catalogue::prepareReport(m_data.ReportTbl, number, command, context);
}

void TreportViewTree::viewItemSetup()
{
    int number = 0;
    if (!selectedReport(nullptr, &number))
        return;
    TableCursor &reports = m_data.ReportTbl;
    // The report row is looked up ignoring the cursor's filter; if it is not found, the command
    // ends without a message.
    if (!locateUnfiltered(reports, kNumber, QString::number(number)))
        return;
    const QString text = catalogue::storedSetupViewText(reports);
    EngineLogSettings settings;
    settings.positionName = QStringLiteral("iniProcessing");
    settings.saveFileName = QStringLiteral("Setup.log");
    settings.title = QStringLiteral("Stored Setup For '") + reports[QStringLiteral("Description")].asString()
        + QStringLiteral("'");
    settings.helpTopic = 82613;
    const std::unique_ptr<EngineLog> log = EngineLog::create(settings);
    // Black bold text at size 10, with no blank lines before or after, and reset and replace both
    // set.
    log->addLine(text, QColor(Qt::black), true, 10, 0, 0, true, true);
    // The log is shown modally, so it is destroyed only after the user closes it.
    log->show(true);
}

} // namespace qv

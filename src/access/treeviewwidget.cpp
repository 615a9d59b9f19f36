/*
 * Draws the tree's node icons and shows a myTTreeView model in a QTreeView. Expanded state and the
 * selected node are mirrored both ways. m_following stops the view's own setExpanded and
 * setCurrentIndex calls from being sent back to the model. The pop-up menu and its keyboard
 * actions are built from the model's menu items, one QAction per item by index. Their visible,
 * enabled and checked state is refreshed through preparePopup after each selection change, command
 * and menu opening. Drags are started, and cancelled, through the model.
 */
#include "treeviewwidget.h"

#include "mytreeview.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

namespace qv {

QIcon treeIcon(int number)
{
    // Each number is drawn once; later calls return the cached icon.
    static QHash<int, QIcon> cache;
    if (auto found = cache.constFind(number); found != cache.constEnd())
        return *found;
    // Even numbers are the trees' shapes; each number has its own colour.
    static const QColor colours[] = {QColor(0x30, 0x60, 0xa0), QColor(0x40, 0x90, 0x40), QColor(0xc0, 0x80, 0x20),
                                     QColor(0x80, 0x40, 0xa0), QColor(0x20, 0x90, 0x90)};
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Numbers 6, 8 and 14 are grey with a red cross. Any other number takes its colour from
    // (number/2)%5 and its shape from (number/2)%4. For example, 10 gives 5, so the first colour
    // and an ellipse. 6 gives 3, so a grey, crossed triangle.
    const bool suspended = number == 6 || number == 8 || number == 14;
    const QColor colour = suspended ? QColor(0x90, 0x90, 0x90) : colours[(number / 2) % 5];
    p.setPen(colour.darker(150));
    p.setBrush(colour);
    switch ((number / 2) % 4) {
    case 0: p.drawRect(2, 3, 12, 10); break;           // root and boxes
    case 1: p.drawEllipse(3, 3, 10, 10); break;        // items
    case 2: p.drawRoundedRect(1, 4, 14, 9, 2, 2); break; // groups
    default: p.drawPolygon(QPolygon({QPoint(8, 2), QPoint(14, 14), QPoint(2, 14)})); break;
    }
    if (suspended) {
        p.setPen(QPen(QColor(0xc0, 0x20, 0x20), 2));
        p.drawLine(3, 3, 13, 13);
    }
    // Painting must end before the pixmap is turned into an icon.
    p.end();
    QIcon icon(pixmap);
    cache.insert(number, icon);
    return icon;
}

TreeViewWidget::TreeViewWidget(QWidget *parent) : QTreeView(parent)
{
    setHeaderHidden(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setDropIndicatorShown(true);
    setDragDropOverwriteMode(true); // drops go on a node, never between two
    // A user's expand or collapse is passed to the model, but not one the view makes while
    // following the model.
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex &i) {
        if (m_tree && !m_following)
            m_tree->setExpanded(i, true);
    });
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex &i) {
        if (m_tree && !m_following)
            m_tree->setExpanded(i, false);
    });
    rebuildMenu();
}

void TreeViewWidget::setTree(myTTreeView *tree)
{
    m_tree = tree;
    // The model asks for icons by number and gets treeIcon's image wrapped in a QVariant.
    tree->setIconProvider([](int n) { return QVariant::fromValue(treeIcon(n)); });
    setModel(tree);
    // m_following is set around setExpanded so the expanded/collapsed handlers do not write the
    // change back to the model.
    connect(tree, &myTTreeView::expandedChanged, this, [this](const QModelIndex &node, bool on) {
        m_following = true;
        setExpanded(node, on);
        m_following = false;
    });
    connect(tree, &myTTreeView::selectedChanged, this, [this](const QModelIndex &node) {
        if (currentIndex() != node) {
            m_following = true;
            setCurrentIndex(node);
            m_following = false;
        }
        preparePopup(); // the keys follow what the menu would offer now
    });
    // After a rebuild, insert or move, the expansion is re-read only for the root and its direct
    // children.
    connect(tree, &myTTreeView::rebuilt, this, &TreeViewWidget::followModel);
    connect(tree, &QAbstractItemModel::rowsInserted, this, &TreeViewWidget::followModel);
    connect(tree, &QAbstractItemModel::rowsMoved, this, &TreeViewWidget::followModel);
    rebuildMenu();
    followModel();
    preparePopup();
}

void TreeViewWidget::followModel()
{
    if (!m_tree)
        return;
    m_following = true;
    const QModelIndex root = m_tree->rootIndex();
    if (root.isValid()) {
        setExpanded(root, m_tree->isExpanded(root));
        for (int r = 0; r < m_tree->rowCount(root); ++r) {
            const QModelIndex g = m_tree->index(r, 0, root);
            setExpanded(g, m_tree->isExpanded(g));
        }
    }
    // An invalid selection in the model leaves the view's current index as it is.
    if (m_tree->selected().isValid() && currentIndex() != m_tree->selected())
        setCurrentIndex(m_tree->selected());
    m_following = false;
    preparePopup();
}

void TreeViewWidget::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTreeView::currentChanged(current, previous);
    // Only user-made changes go to the model; m_following and the equality check keep a change
    // from the model from bouncing back.
    if (m_tree && !m_following && current.isValid() && current != m_tree->selected())
        m_tree->select(current);
}

void TreeViewWidget::rebuildMenu()
{
    // A new menu each time: the old one takes its actions and sub-menus with it.
    for (QAction *a : std::as_const(m_actions))
        removeAction(a);
    m_actions.clear();
    delete m_menu;
    m_menu = new QMenu(this);
    connect(m_menu, &QMenu::aboutToShow, this, &TreeViewWidget::preparePopup);
    // Without a tree the menu is left empty, but it still exists.
    if (!m_tree)
        return;
    const QVector<TreeMenuItem> &items = m_tree->menuItems();
    QVector<QMenu *> subMenus(items.size(), nullptr);
    for (int i = 0; i < items.size(); ++i) {
        const TreeMenuItem &item = items[i];
        // An item goes into a sub-menu only if its parent index is earlier and names a sub-menu;
        // otherwise it goes on the top menu. With items [0 sub-menu, 1 parent 0], item 1 lands in
        // sub-menu 0.
        QMenu *into = item.parent >= 0 && item.parent < i && subMenus[item.parent] ? subMenus[item.parent] : m_menu;
        QAction *a = nullptr;
        if (item.separator) {
            a = into->addSeparator();
        } else if (item.subMenu) {
            subMenus[i] = into->addMenu(item.caption);
            subMenus[i]->setObjectName(item.name);
            a = subMenus[i]->menuAction();
        } else {
            a = into->addAction(item.caption);
            if (!item.shortcut.isEmpty()) {
                // "Ins" and "Del" become Qt's key names "Insert" and "Delete"; any other text is
                // used as given.
                a->setShortcut(QKeySequence(item.shortcut == QLatin1String("Ins") ? QStringLiteral("Insert")
                                            : item.shortcut == QLatin1String("Del") ? QStringLiteral("Delete")
                                                                                    : item.shortcut));
                // Added to the view with this context, the shortcut works while the tree or a
                // child has focus, even with the menu closed.
                a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
                addAction(a); // the keys work while the tree has the focus
            }
            const int command = item.command;
            connect(a, &QAction::triggered, this, [this, command] {
                m_tree->command(command);
                preparePopup(); // the keys follow what the menu would offer now
            });
        }
        // Separators and sub-menu actions are stored too, so m_actions[i] matches menu item i.
        // syncActions and action rely on this.
        a->setObjectName(item.name);
        m_actions << a;
    }
    syncActions();
}

void TreeViewWidget::syncActions()
{
    const QVector<TreeMenuItem> &items = m_tree->menuItems();
    // Bounded by both sizes, so items added after the last rebuildMenu have no action to update.
    for (int i = 0; i < items.size() && i < m_actions.size(); ++i) {
        QAction *a = m_actions[i];
        a->setVisible(items[i].visible);
        a->setEnabled(items[i].enabled);
        a->setCheckable(items[i].checkable);
        a->setChecked(items[i].checked);
    }
}

void TreeViewWidget::preparePopup()
{
    if (!m_tree)
        return;
    // The model updates its items' flags first; syncActions then copies them.
    m_tree->preparePopup();
    syncActions();
}

QAction *TreeViewWidget::action(int command) const
{
    if (!m_tree)
        return nullptr;
    const QVector<TreeMenuItem> &items = m_tree->menuItems();
    // Separators are skipped, and the first item with the command wins.
    for (int i = 0; i < items.size() && i < m_actions.size(); ++i)
        if (!items[i].separator && items[i].command == command)
            return m_actions[i];
    return nullptr;
}

void TreeViewWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        // A right press selects the node under the cursor and records the screen point. It never
        // reaches QTreeView, so it starts no drag; the menu itself comes from contextMenuEvent.
        const QModelIndex node = indexAt(event->position().toPoint());
        if (node.isValid() && m_tree)
            m_tree->select(node);
        m_popupPoint = event->globalPosition().toPoint();
        event->accept();
        return;
    }
    QTreeView::mousePressEvent(event);
}

void TreeViewWidget::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Double click runs the window's action, it never edits or toggles the node.
    const QModelIndex node = indexAt(event->position().toPoint());
    if (node.isValid())
        emit nodeDoubleClicked(node);
    // Accepted without the base handler, so the node is neither expanded, collapsed nor edited.
    event->accept();
}

void TreeViewWidget::contextMenuEvent(QContextMenuEvent *event)
{
    if (!m_tree)
        return;
    // For the keyboard menu key the point comes from the event; for the mouse it was recorded at
    // the press.
    if (event->reason() != QContextMenuEvent::Mouse)
        m_popupPoint = event->globalPos();
    m_menu->popup(event->globalPos());
}

void TreeViewWidget::startDrag(Qt::DropActions supportedActions)
{
    // The model decides whether a drag may start; holding Ctrl asks it for a copy drag.
    if (!m_tree || !m_tree->startDrag(currentIndex(), QApplication::keyboardModifiers() & Qt::ControlModifier))
        return;
    const QModelIndex dragged = m_tree->draggedNode();
    QMimeData *data = m_tree->mimeData({dragged});
    if (!data)
        return;
    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    drag->setPixmap(treeIcon(m_tree->nodeImage(dragged)).pixmap(16, 16));
    const Qt::DropAction wanted = m_tree->isCopyDrag() ? Qt::CopyAction : Qt::MoveAction;
    // Only copy and move are offered. The model cancels the drag if it was dropped nowhere or
    // still reports a drag in progress after exec returns.
    if (drag->exec(supportedActions & (Qt::CopyAction | Qt::MoveAction), wanted) == Qt::IgnoreAction || m_tree->isDragging())
        m_tree->cancelDrag();
}

} // namespace qv

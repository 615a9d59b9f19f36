#include "mytreeview.h"
#include "confirmdelete.h"

#include "platform/promptservice.h"
#include "session/sessioncontext.h"
#include "store/filterexpression.h"
#include "store/tablecursor.h"

#include <QHash>
#include <QMimeData>

#include <algorithm>

namespace qv {

struct myTTreeView::Node
{
    int level = 0;
    QString key;
    QString text;
    QByteArray sortKey; //!< the text as UTF-8: its bytes order as the code points do
    int image = 0;
    bool expanded = false;
    Node *parent = nullptr;
    std::vector<std::unique_ptr<Node>> children;

    void setText(const QString &t)
    {
        text = t;
        sortKey = t.toUtf8();
    }
    int row() const
    {
        if (!parent)
            return 0;
        for (size_t i = 0; i < parent->children.size(); ++i)
            if (parent->children[i].get() == this)
                return int(i);
        return -1;
    }
};

namespace {

bool bytesLess(const QByteArray &a, const QByteArray &b)
{
    // QByteArray compares as unsigned bytes; a prefix is less than the longer text.
    return a < b;
}

// The filter that shows nothing in the detail pane while the root is selected.
const QString kNoGroup = QStringLiteral("~~!!~~ @");

} // namespace

myTTreeView::myTTreeView(SessionContext &session, QObject *parent) : QAbstractItemModel(parent), m_session(session) {}

myTTreeView::~myTTreeView() = default;

QString myTTreeView::groupKeyField() const
{
    return m_config.groupBasedOn == TreeGroupBasis::AccessGroups ? QStringLiteral("Access Group") : QStringLiteral("Report Group");
}

QString myTTreeView::groupTextField() const
{
    return QStringLiteral("Description");
}

QString myTTreeView::groupSuspendField() const
{
    return m_config.groupBasedOn == TreeGroupBasis::AccessGroups ? QStringLiteral("Suspended") : QStringLiteral("Disabled");
}

bool myTTreeView::textLess(const QString &a, const QString &b)
{
    return bytesLess(a.toUtf8(), b.toUtf8());
}

QString myTTreeView::groupText(const QString &key, const QString &description) const
{
    return key == m_session.privateGroupName() ? SessionContext::privateGroupLabel() : description;
}

// --- building ---

void myTTreeView::build()
{
    beginResetModel();
    m_rebuilding = true;
    try {
        doBuild();
    } catch (...) {
        m_rebuilding = false;
        endResetModel();
        throw;
    }
    m_rebuilding = false;
    endResetModel();
    emit rebuilt();
}

void myTTreeView::doBuild()
{
    m_root.reset();
    m_selected = nullptr;
    m_drag = nullptr;
    setImageIndexes();

    m_root = std::make_unique<Node>();
    m_root->level = 0;
    m_root->setText(m_config.title);
    m_root->image = m_icons.root;

    TableCursor *groups = m_config.groupCursor;
    TableCursor *items = m_config.itemCursor;
    if (groups && items) {
        items->setFiltered(true);
        filterGroups();

        // Two reads instead of one query per row: the groups through their
        // filter, then every item, dealt to its group by the exact key in the
        // cursor's order (what filtering the item cursor group by group gives).
        const QStringList groupFields{groupKeyField(), groupTextField(), groupSuspendField()};
        const QVector<QVariantList> groupRows = groups->readRows(groupFields);
        QStringList itemFields{m_config.itemKeyField, m_config.itemTextField, m_config.itemGroupField};
        if (!m_config.itemSuspendField.isEmpty())
            itemFields << m_config.itemSuspendField;
        for (const QString &f : extraItemFields())
            if (!itemFields.contains(f))
                itemFields << f;
        items->setFiltered(false);
        const QVector<QVariantList> itemRows = items->readRows(itemFields);
        items->setFiltered(true);
        QHash<QString, QVector<int>> byGroup;
        for (int i = 0; i < itemRows.size(); ++i)
            byGroup[itemRows[i][2].toString()].append(i);

        for (const QVariantList &g : groupRows) {
            const QString key = g[0].toString();
            Node *groupNode = nullptr;
            auto addGroup = [&] {
                auto n = std::make_unique<Node>();
                n->level = 1;
                n->key = key;
                n->setText(groupText(key, g[1].toString()));
                n->parent = m_root.get();
                groupNode = n.get();
                m_root->children.push_back(std::move(n));
                m_rowFields = &groupFields;
                m_rowValues = &g;
                m_rowIsGroup = true;
                setNodeImage(createIndex(int(m_root->children.size()) - 1, 0, groupNode));
                m_rowFields = nullptr;
                m_rowValues = nullptr;
            };
            if (m_config.showEmptyGroups)
                addGroup();
            const auto found = byGroup.constFind(key);
            if (found == byGroup.constEnd())
                continue;
            for (int i : *found) {
                if (!groupNode)
                    addGroup();
                m_rowFields = &itemFields;
                m_rowValues = &itemRows[i];
                m_rowIsGroup = false;
                auto n = std::make_unique<Node>();
                n->level = 2;
                n->key = itemKey();
                n->setText(itemCaption());
                n->parent = groupNode;
                Node *raw = n.get();
                groupNode->children.push_back(std::move(n));
                setNodeImage(createIndex(int(groupNode->children.size()) - 1, 0, raw));
                m_rowFields = nullptr;
                m_rowValues = nullptr;
            }
        }
        m_rowFields = nullptr;
        m_rowValues = nullptr;
        groups->setFiltered(false);
        items->setFiltered(false);
        items->refresh();
    }
    sortNode(m_root.get(), true);
    m_root->expanded = true;
    m_selected = m_root.get();
    if (m_config.expandAll) {
        for (auto &g : m_root->children)
            g->expanded = true;
    }
}

void myTTreeView::refresh()
{
    build();
    if (m_config.itemCursor) {
        m_config.itemCursor->setFiltered(false);
        m_config.itemCursor->refresh();
    }
}

void myTTreeView::release()
{
    beginResetModel();
    m_root.reset();
    m_selected = nullptr;
    m_drag = nullptr;
    endResetModel();
}

void myTTreeView::filterGroups()
{
    if (m_config.groupCursor) {
        m_config.groupCursor->setFilter(QString());
        m_config.groupCursor->setFiltered(true);
    }
}

QVariant myTTreeView::groupValue(const QString &field) const
{
    if (m_rowValues && m_rowIsGroup) {
        const int i = m_rowFields->indexOf(field);
        if (i >= 0)
            return m_rowValues->at(i);
    }
    return m_config.groupCursor ? m_config.groupCursor->field(field).value() : QVariant();
}

QVariant myTTreeView::itemValue(const QString &field) const
{
    if (m_rowValues && !m_rowIsGroup) {
        const int i = m_rowFields->indexOf(field);
        if (i >= 0)
            return m_rowValues->at(i);
    }
    return m_config.itemCursor ? m_config.itemCursor->field(field).value() : QVariant();
}

QString myTTreeView::itemCaption()
{
    return itemValue(m_config.itemTextField).toString();
}

QString myTTreeView::itemKey()
{
    return itemValue(m_config.itemKeyField).toString();
}

void myTTreeView::setNodeImage(const QModelIndex &index)
{
    Node *n = nodeOf(index);
    if (!n || n->level == 0)
        return;
    int image;
    if (n->level == 1) {
        const QVariant v = groupValue(groupSuspendField());
        image = v.isNull() || v.toBool() ? m_icons.suspendedGroup : m_icons.group;
    } else if (m_config.itemSuspendField.isEmpty()) {
        image = m_icons.item;
    } else {
        const QVariant v = itemValue(m_config.itemSuspendField);
        image = v.isNull() || v.toBool() ? m_icons.suspendedItem : m_icons.item;
    }
    setNodeImageIndex(index, image);
}

// --- nodes ---

myTTreeView::Node *myTTreeView::nodeOf(const QModelIndex &index) const
{
    if (!index.isValid())
        return nullptr;
    return static_cast<Node *>(index.internalPointer());
}

QModelIndex myTTreeView::indexOf(const Node *node) const
{
    if (!node)
        return {};
    return createIndex(node->row(), 0, const_cast<Node *>(node));
}

QModelIndex myTTreeView::rootIndex() const
{
    return indexOf(m_root.get());
}

QModelIndex myTTreeView::groupIndex(const QString &key) const
{
    if (!m_root)
        return {};
    for (auto &g : m_root->children)
        if (g->key == key)
            return indexOf(g.get());
    return {};
}

QModelIndex myTTreeView::itemIndex(const QString &groupKey, const QString &itemKey) const
{
    Node *g = nodeOf(groupIndex(groupKey));
    if (!g)
        return {};
    for (auto &i : g->children)
        if (i->key == itemKey)
            return indexOf(i.get());
    return {};
}

int myTTreeView::level(const QModelIndex &node) const
{
    Node *n = nodeOf(node);
    return n ? n->level : -1;
}

QString myTTreeView::nodeKey(const QModelIndex &node) const
{
    Node *n = nodeOf(node);
    return n ? n->key : QString();
}

QString myTTreeView::nodeText(const QModelIndex &node) const
{
    Node *n = nodeOf(node);
    return n ? n->text : QString();
}

int myTTreeView::nodeImage(const QModelIndex &node) const
{
    Node *n = nodeOf(node);
    return n ? n->image : -1;
}

void myTTreeView::setNodeText(const QModelIndex &node, const QString &text)
{
    if (Node *n = nodeOf(node)) {
        n->setText(text);
        emit dataChanged(node, node);
    }
}

void myTTreeView::setNodeImageIndex(const QModelIndex &node, int image)
{
    Node *n = nodeOf(node);
    if (n && n->image != image) {
        n->image = image;
        if (!m_rebuilding)
            emit dataChanged(node, node);
    }
}

QModelIndex myTTreeView::addGroupNode(const QString &key, const QString &text)
{
    if (!m_root)
        return {};
    beginInsertRows(rootIndex(), int(m_root->children.size()), int(m_root->children.size()));
    auto n = std::make_unique<Node>();
    n->level = 1;
    n->key = key;
    n->setText(text);
    n->image = m_icons.group;
    n->parent = m_root.get();
    Node *raw = n.get();
    m_root->children.push_back(std::move(n));
    endInsertRows();
    return indexOf(raw);
}

QModelIndex myTTreeView::addItemNode(const QModelIndex &group, const QString &key, const QString &text)
{
    Node *g = nodeOf(group);
    if (!g || g->level != 1)
        return {};
    beginInsertRows(group, int(g->children.size()), int(g->children.size()));
    auto n = std::make_unique<Node>();
    n->level = 2;
    n->key = key;
    n->setText(text);
    n->image = m_icons.item;
    n->parent = g;
    Node *raw = n.get();
    g->children.push_back(std::move(n));
    endInsertRows();
    return indexOf(raw);
}

void myTTreeView::removeNode(const QModelIndex &node)
{
    Node *n = nodeOf(node);
    if (!n || !n->parent)
        return;
    auto within = [n](const Node *p) {
        for (; p; p = p->parent)
            if (p == n)
                return true;
        return false;
    };
    const bool selectedGoes = within(m_selected);
    if (within(m_drag))
        m_drag = nullptr;
    Node *parentNode = n->parent;
    const int row = n->row();
    beginRemoveRows(indexOf(parentNode), row, row);
    if (selectedGoes)
        m_selected = parentNode;
    parentNode->children.erase(parentNode->children.begin() + row);
    endRemoveRows();
    if (selectedGoes)
        select(indexOf(parentNode));
}

void myTTreeView::sortNode(Node *node, bool recursive)
{
    std::stable_sort(node->children.begin(), node->children.end(),
                     [](const std::unique_ptr<Node> &a, const std::unique_ptr<Node> &b) { return bytesLess(a->sortKey, b->sortKey); });
    if (recursive)
        for (auto &c : node->children)
            sortNode(c.get(), true);
}

void myTTreeView::sortChildren(const QModelIndex &node)
{
    Node *n = nodeOf(node);
    if (!n)
        return;
    emit layoutAboutToBeChanged({node});
    const QModelIndexList before = persistentIndexList();
    QVector<Node *> nodes;
    for (const QModelIndex &i : before)
        nodes << nodeOf(i);
    sortNode(n, false);
    QModelIndexList after;
    for (Node *p : nodes)
        after << indexOf(p);
    changePersistentIndexList(before, after);
    emit layoutChanged({node});
}

void myTTreeView::sortAll()
{
    if (!m_root)
        return;
    emit layoutAboutToBeChanged();
    const QModelIndexList before = persistentIndexList();
    QVector<Node *> nodes;
    for (const QModelIndex &i : before)
        nodes << nodeOf(i);
    sortNode(m_root.get(), true);
    QModelIndexList after;
    for (Node *p : nodes)
        after << indexOf(p);
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

// --- expanded state and selection ---

bool myTTreeView::isExpanded(const QModelIndex &node) const
{
    Node *n = nodeOf(node);
    return n && n->expanded;
}

void myTTreeView::setExpanded(const QModelIndex &node, bool expanded)
{
    Node *n = nodeOf(node);
    if (!n || n->expanded == expanded)
        return;
    n->expanded = expanded;
    emit expandedChanged(node, expanded);
}

void myTTreeView::expandAll()
{
    if (!m_root)
        return;
    setExpanded(rootIndex(), true);
    for (auto &g : m_root->children)
        setExpanded(indexOf(g.get()), true);
}

void myTTreeView::collapseAll()
{
    if (!m_root)
        return;
    for (auto &g : m_root->children)
        setExpanded(indexOf(g.get()), false);
    setExpanded(rootIndex(), false);
}

QVector<bool> myTTreeView::rememberExpandedState() const
{
    QVector<bool> state;
    if (!m_root)
        return state;
    state << m_root->expanded;
    for (auto &g : m_root->children)
        state << g->expanded;
    return state;
}

void myTTreeView::restoreExpandedState(const QVector<bool> &state)
{
    if (!m_root || state.isEmpty())
        return;
    setExpanded(rootIndex(), state[0]);
    for (int i = 1; i < state.size() && i - 1 < int(m_root->children.size()); ++i)
        setExpanded(indexOf(m_root->children[i - 1].get()), state[i]);
}

QModelIndex myTTreeView::selected() const
{
    return indexOf(m_selected);
}

void myTTreeView::select(const QModelIndex &node)
{
    Node *n = nodeOf(node);
    if (!n)
        return;
    const bool changed = n != m_selected;
    m_selected = n;
    if (changed)
        emit selectedChanged(node);
    followSelection();
}

void myTTreeView::followSelection()
{
    if (m_rebuilding || (m_closing && m_closing()) || !m_selected)
        return;
    const Node *group = m_selected->level == 2 ? m_selected->parent : m_selected;
    if (TableCursor *detail = m_config.detailCursor) {
        detail->setFilter(filterEquals(QStringLiteral("Access Group"), group->level == 0 ? kNoGroup : group->key));
        detail->setFiltered(true);
        detail->refresh();
    }
    if (TableCursor *items = m_config.itemCursor) {
        if (group->level == 0) {
            items->setFiltered(false);
        } else {
            items->setFilter(filterEquals(m_config.itemGroupField, group->key));
            items->setFiltered(true);
        }
        items->refresh();
    }
}

// --- commands ---

void myTTreeView::setMenuItems(const QVector<TreeMenuItem> &items)
{
    m_menu = items;
    m_menuFound = false;
}

void myTTreeView::findMenuItems()
{
    m_menuFound = true;
}

TreeMenuItem *myTTreeView::menuItem(int command)
{
    const int wanted = TreeCommand::commandOf(command);
    for (TreeMenuItem &i : m_menu)
        if (!i.separator && TreeCommand::commandOf(i.command) == wanted)
            return &i;
    return nullptr;
}

const TreeMenuItem *myTTreeView::menuItem(int command) const
{
    return const_cast<myTTreeView *>(this)->menuItem(command);
}

void myTTreeView::preparePopup()
{
    if (!m_menuFound)
        findMenuItems();
    using namespace TreeCommand;
    auto set = [this](int command, bool enabled) {
        if (TreeMenuItem *i = menuItem(command))
            i->enabled = enabled;
    };
    for (int c : {ShowAll, HideAll, Refresh})
        set(c, true);
    const Node *n = m_selected;
    const int lvl = n ? n->level : 0;
    if (lvl == 0) {
        set(AddGroup, true);
        for (int c : {EditGroup, DeleteGroup, AddItem, EditItem, DeleteItem, Activate, Suspend})
            set(c, false);
    } else if (lvl == 1) {
        for (int c : {AddGroup, EditGroup, AddItem})
            set(c, true);
        set(DeleteGroup, n->children.empty());
        set(EditItem, false);
        set(DeleteItem, false);
        const bool suspended = n->image == m_icons.suspendedGroup;
        set(Suspend, !suspended);
        set(Activate, suspended);
    } else {
        for (int c : {AddGroup, EditGroup, DeleteGroup, AddItem})
            set(c, false);
        set(EditItem, true);
        const bool suspended = n->image == m_icons.suspendedItem;
        set(DeleteItem, suspended);
        set(Suspend, !suspended);
        set(Activate, suspended);
    }
    if (!m_config.editable) {
        // Everything that changes data sits between Activate and Refresh.
        int from = -1;
        int to = -1;
        for (int i = 0; i < m_menu.size(); ++i) {
            if (m_menu[i].separator || m_menu[i].parent >= 0)
                continue;
            const int c = commandOf(m_menu[i].command);
            if (c == Activate && from < 0)
                from = i;
            if (c == Refresh && to < 0)
                to = i;
        }
        if (from >= 0 && to > from) {
            for (int i = from; i < to; ++i) {
                m_menu[i].visible = false;
                m_menu[i].enabled = false;
            }
            // The sub-menus' items go with their holders.
            for (TreeMenuItem &i : m_menu)
                if (i.parent >= from && i.parent < to) {
                    i.visible = false;
                    i.enabled = false;
                }
        }
    }
}

void myTTreeView::command(int number)
{
    using namespace TreeCommand;
    const int c = commandOf(number);
    if (!m_root)
        return;
    // A command the menu would not offer does nothing, whichever way it comes.
    if (c != Refresh && c != ShowAll && c != HideAll && !m_menu.isEmpty()) {
        preparePopup();
        if (const TreeMenuItem *item = menuItem(c); item && !item->enabled)
            return;
    }
    switch (c) {
    case ShowAll: expandAll(); break;
    case HideAll: {
        collapseAll();
        for (Node *n = m_selected; n; n = n->parent)
            setExpanded(indexOf(n), true);
        break;
    }
    case Activate: suspendSelected(false); break;
    case Suspend: suspendSelected(true); break;
    case AddItem: addItem(); break;
    case EditItem: editItem(); break;
    case DeleteItem: deleteItem(); break;
    case AddGroup: addGroup(); break;
    case EditGroup: editGroup(); break;
    case DeleteGroup: deleteGroup(); break;
    case Refresh: refresh(); break;
    case InitializeItem: initializeItem(); break;
    case ViewItemSetup: viewItemSetup(); break;
    case RunItem: runItem(); break;
    case SetItemOptions: setItemOptions(); break;
    case InitializeAndSetOptions: initializeAndSetOptions(); break;
    case TogglePrivate: {
        m_config.showPrivate = !m_config.showPrivate;
        if (TreeMenuItem *i = menuItem(TogglePrivate))
            i->checked = m_config.showPrivate;
        refresh();
        break;
    }
    default: break;
    }
}

void myTTreeView::suspendSelected(bool value)
{
    Node *n = m_selected;
    if (!n || !maySuspend(indexOf(n)))
        return;
    if (n->level == 2 && !m_config.itemSuspendField.isEmpty() && m_config.itemCursor) {
        setSuspended(*m_config.itemCursor, m_config.itemKeyField, m_config.itemSuspendField, value);
    } else if (n->level == 1 && m_config.groupCursor) {
        setSuspended(*m_config.groupCursor, groupKeyField(), groupSuspendField(), value);
        followSelection();
    }
}

void myTTreeView::setSuspended(TableCursor &cursor, const QString &keyField, const QString &suspendField, bool value)
{
    Node *n = m_selected;
    if (!n)
        return;
    if (m_config.groupBasedOn == TreeGroupBasis::AccessGroups && value && n->level == 1 && n->key == m_session.accessGroup) {
        PromptService::instance().warning(QStringLiteral("Sorry, you cannot suspend yourself"), QStringLiteral("Suspension Banned"));
        return;
    }
    if (!locateUnfiltered(cursor, keyField, n->key))
        return;
    cursor.edit();
    cursor[suspendField].setBoolean(value);
    postOrDrop(cursor);
    setNodeImage(indexOf(n));
}

void myTTreeView::postOrDrop(TableCursor &cursor)
{
    try {
        cursor.post();
    } catch (...) {
        // A change left pending would be written by the cursor's next move,
        // long after the tree reported the failure.
        if (cursor.state() == TableCursor::State::Edit || cursor.state() == TableCursor::State::Insert)
            cursor.cancel();
        throw;
    }
}

bool myTTreeView::locateUnfiltered(TableCursor &cursor, const QString &field, const QString &key)
{
    const bool wasFiltered = cursor.isFiltered();
    cursor.setFiltered(false);
    bool found = false;
    try {
        const int index = cursor.table().fieldIndex(field);
        const bool numeric = index >= 0 && cursor.table().fields[index].type != FieldType::Text
                             && cursor.table().fields[index].type != FieldType::Memo;
        found = numeric ? cursor.locate(field, key.toInt()) : cursor.locate(field, key);
    } catch (...) {
        cursor.setFiltered(wasFiltered);
        throw;
    }
    cursor.setFiltered(wasFiltered);
    return found;
}

// --- drag and drop ---

bool myTTreeView::acceptsDrop(const QModelIndex &group)
{
    Node *g = nodeOf(group);
    if (!g || !m_drag)
        return false;
    if (m_config.mayCopy) {
        for (auto &i : g->children)
            if (i->text == m_drag->text)
                return false;
    }
    return true;
}

bool myTTreeView::copyItemTo(const QString &, const QString &, bool)
{
    return false;
}

bool myTTreeView::startDrag(const QModelIndex &node, bool ctrlHeld)
{
    Node *n = nodeOf(node);
    m_drag = nullptr;
    if (!n || n->level != 2 || !m_config.editable || !m_config.mayDrag)
        return false;
    m_drag = n;
    m_dragCopy = m_config.mayCopy && ctrlHeld;
    return true;
}

QModelIndex myTTreeView::draggedNode() const
{
    return indexOf(m_drag);
}

bool myTTreeView::mayDropOn(const QModelIndex &node)
{
    Node *n = nodeOf(node);
    if (!m_drag || !n || n->level != 1 || n == m_drag->parent)
        return false;
    return acceptsDrop(node);
}

bool myTTreeView::drop(const QModelIndex &target)
{
    if (!mayDropOn(target))
        return false;
    Node *dragged = m_drag;
    Node *group = nodeOf(target);
    TableCursor *items = m_config.itemCursor;
    m_drag = nullptr;
    if (!items || !locateUnfiltered(*items, m_config.itemKeyField, dragged->key))
        return false;
    // Another workstation may have deleted the target group since the tree
    // was built: an item moved there would belong to no group and vanish.
    if (m_config.groupCursor && !locateUnfiltered(*m_config.groupCursor, groupKeyField(), group->key)) {
        PromptService::instance().warning(
            QStringLiteral("The group '%1' is missing (deleted elsewhere?)").arg(group->text),
            QStringLiteral("Cannot Move"));
        select(indexOf(dragged));
        return false;
    }
    if (m_dragCopy) {
        if (!copyItemTo(group->key, QString(), false))
            return false;
        const QModelIndex added = addItemNode(target, itemKey(), itemCaption());
        setNodeImage(added);
        sortChildren(target);
        select(added);
        return true;
    }
    const bool wasFiltered = items->isFiltered();
    items->setFiltered(false);
    try {
        items->edit();
        (*items)[m_config.itemGroupField].setString(group->key);
        postOrDrop(*items);
    } catch (...) {
        items->setFiltered(wasFiltered);
        throw;
    }
    items->setFiltered(wasFiltered);
    items->refresh();
    if (itemIsLoggedOnUser(dragged->key))
        m_session.accessGroup = group->key;
    Node *from = dragged->parent;
    const int row = dragged->row();
    beginMoveRows(indexOf(from), row, row, target, int(group->children.size()));
    std::unique_ptr<Node> moving = std::move(from->children[row]);
    from->children.erase(from->children.begin() + row);
    moving->parent = group;
    group->children.push_back(std::move(moving));
    endMoveRows();
    sortChildren(target);
    return true;
}

void myTTreeView::cancelDrag()
{
    Node *n = m_drag;
    m_drag = nullptr;
    if (n)
        select(indexOf(n));
}

// --- QAbstractItemModel ---

QModelIndex myTTreeView::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0)
        return {};
    if (!parent.isValid())
        return row == 0 && m_root ? indexOf(m_root.get()) : QModelIndex();
    Node *p = nodeOf(parent);
    if (!p || row >= int(p->children.size()))
        return {};
    return createIndex(row, 0, p->children[row].get());
}

QModelIndex myTTreeView::parent(const QModelIndex &child) const
{
    Node *n = nodeOf(child);
    return n ? indexOf(n->parent) : QModelIndex();
}

int myTTreeView::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return m_root ? 1 : 0;
    if (parent.column() != 0)
        return 0;
    Node *p = nodeOf(parent);
    return p ? int(p->children.size()) : 0;
}

int myTTreeView::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant myTTreeView::data(const QModelIndex &index, int role) const
{
    Node *n = nodeOf(index);
    if (!n)
        return {};
    switch (role) {
    case Qt::DisplayRole: return n->text;
    case Qt::DecorationRole: return m_iconProvider ? m_iconProvider(n->image) : QVariant();
    case KeyRole: return n->key;
    case LevelRole: return n->level;
    case ImageRole: return n->image;
    case ExpandedRole: return n->expanded;
    default: return {};
    }
}

Qt::ItemFlags myTTreeView::flags(const QModelIndex &index) const
{
    Node *n = nodeOf(index);
    if (!n)
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const bool dragging = m_config.editable && m_config.mayDrag;
    if (dragging && n->level == 2)
        f |= Qt::ItemIsDragEnabled;
    if (dragging && n->level == 1)
        f |= Qt::ItemIsDropEnabled;
    return f;
}

QStringList myTTreeView::mimeTypes() const
{
    return {QString::fromLatin1(MimeType)};
}

QMimeData *myTTreeView::mimeData(const QModelIndexList &indexes) const
{
    if (indexes.isEmpty())
        return nullptr;
    auto *self = const_cast<myTTreeView *>(this);
    Node *n = nodeOf(indexes.first());
    // A view that did not start the drag itself moves.
    if (m_drag != n && !self->startDrag(indexes.first(), false))
        return nullptr;
    if (!m_drag)
        return nullptr;
    auto *data = new QMimeData;
    const QString id = QString::number(quintptr(this)) + QLatin1Char('\n') + m_drag->parent->key + QLatin1Char('\n') + m_drag->key;
    data->setData(QString::fromLatin1(MimeType), id.toUtf8());
    return data;
}

bool myTTreeView::canDropMimeData(const QMimeData *data, Qt::DropAction, int row, int, const QModelIndex &parent) const
{
    if (!data || !data->hasFormat(QString::fromLatin1(MimeType)) || row != -1)
        return false;
    const QList<QByteArray> parts = data->data(QString::fromLatin1(MimeType)).split('\n');
    if (parts.isEmpty() || parts[0].toULongLong() != quintptr(this))
        return false;
    return const_cast<myTTreeView *>(this)->mayDropOn(parent);
}

bool myTTreeView::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column, const QModelIndex &parent)
{
    if (!canDropMimeData(data, action, row, column, parent))
        return false;
    drop(parent);
    // The model has moved the node itself: nothing for the view to remove.
    return false;
}

Qt::DropActions myTTreeView::supportedDragActions() const
{
    return m_config.mayCopy ? Qt::MoveAction | Qt::CopyAction : Qt::MoveAction;
}

Qt::DropActions myTTreeView::supportedDropActions() const
{
    return Qt::MoveAction | Qt::CopyAction;
}

// --- the behaviours the subclasses share ---

void myTTreeView::addGroupCommon(const std::function<bool()> &groupWindow)
{
    if (!groupWindow || !groupWindow() || !m_config.groupCursor)
        return;
    TableCursor &groups = *m_config.groupCursor;
    const QModelIndex node = addGroupNode(groups[groupKeyField()].asString(),
                                          groupText(groups[groupKeyField()].asString(), groups[groupTextField()].asString()));
    setNodeImage(node);
    sortChildren(rootIndex());
}

void myTTreeView::editGroupCommon(const std::function<bool()> &groupWindow)
{
    Node *n = m_selected;
    if (!n || n->level != 1 || !m_config.groupCursor)
        return;
    TableCursor &groups = *m_config.groupCursor;
    if (!locateUnfiltered(groups, groupKeyField(), n->key))
        return;
    if (!groupWindow || !groupWindow())
        return;
    const QModelIndex node = indexOf(n);
    setNodeImage(node);
    const QString text = groupText(n->key, groups[groupTextField()].asString());
    if (text != n->text) {
        setNodeText(node, text);
        sortAll();
    }
    select(indexOf(n));
}

void myTTreeView::deleteGroupCommon(TableCursor &itemTable, TableCursor &linkTable)
{
    Node *n = m_selected;
    if (!n || n->level != 1 || !m_config.groupCursor)
        return;
    const QString field = groupKeyField();
    const bool accessGroups = m_config.groupBasedOn == TreeGroupBasis::AccessGroups;
    if (locateUnfiltered(itemTable, field, n->key) || locateUnfiltered(linkTable, field, n->key)) {
        PromptService::instance().warning(QStringLiteral("Sorry, group must not have any\n")
                                              + (accessGroups ? QStringLiteral("users or report") : QStringLiteral("reports or access"))
                                              + QStringLiteral(" links belonging to it."),
                                          QStringLiteral("Cannot Delete Group"));
        return;
    }
    if (!TconfirmDelete::confirm(accessGroups ? QStringLiteral("Access Group") : QStringLiteral("Report Group"), n->text))
        return;
    if (!locateUnfiltered(*m_config.groupCursor, field, n->key))
        return;
    m_config.groupCursor->remove();
    removeNode(indexOf(n));
}

void myTTreeView::deleteItemCommon()
{
    Node *n = m_selected;
    if (!n || n->level != 2 || !m_config.itemCursor)
        return;
    // An item must be suspended before it may go.
    if (!m_config.itemSuspendField.isEmpty() && n->image != m_icons.suspendedItem)
        return;
    if (!TconfirmDelete::confirm(m_config.itemKind, n->text))
        return;
    // A row another workstation deleted meanwhile is gone already: only its node is left to go.
    if (locateUnfiltered(*m_config.itemCursor, m_config.itemKeyField, n->key))
        m_config.itemCursor->remove();
    removeNode(indexOf(n));
}

void myTTreeView::editItemCommon()
{
    Node *n = m_selected;
    if (!n || n->level != 2 || !m_config.itemCursor)
        return;
    if (!locateUnfiltered(*m_config.itemCursor, m_config.itemKeyField, n->key))
        return;
    if (!editItemDialog())
        return;
    const QModelIndex node = indexOf(n);
    n->key = itemKey();
    setNodeText(node, itemCaption());
    setNodeImage(node);
    sortChildren(indexOf(n->parent));
}

} // namespace qv

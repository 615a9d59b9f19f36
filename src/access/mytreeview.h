#pragma once

#include <QAbstractItemModel>
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>
#include <memory>
#include <vector>

namespace qv {

class SessionContext;
class TableCursor;

//! Which table a tree's groups come from.
enum class TreeGroupBasis { AccessGroups, ReportGroups };

//! The settings of one administration tree, set by the subclass before the first build.
struct TreeConfig
{
    TreeGroupBasis groupBasedOn = TreeGroupBasis::ReportGroups;
    TableCursor *groupCursor = nullptr;
    TableCursor *itemCursor = nullptr;
    QString title;
    QString itemKind;          //!< "User", "Report Link", "Session", "Access Link" ...
    QString itemKeyField;
    QString itemTextField;
    QString itemSuspendField;  //!< empty when the items cannot be suspended
    QString itemGroupField;
    bool editable = false;
    bool mayDrag = false;      //!< only when editable
    bool mayCopy = false;      //!< Ctrl at the start of a drag copies
    bool showEmptyGroups = false;
    bool expandAll = false;
    TableCursor *detailCursor = nullptr; //!< on the access group table; follows the selected group
    bool showPrivate = false;
};

//! The five icon numbers of a tree.
struct TreeIcons
{
    int root = 0;
    int group = 4;
    int suspendedGroup = 8;
    int item = 2;
    int suspendedItem = 6;
    bool operator==(const TreeIcons &) const = default;
};

//! One entry of a tree's pop-up menu, as the window that owns the tree lists it.
struct TreeMenuItem
{
    QString name;        //!< object name of the menu action
    QString caption;     //!< "&Show All"; empty for a separator
    int command = 0;     //!< low seven bits select the command, 128 and 256 the tree
    QString shortcut;    //!< portable key text ("Ctrl+S", "Ins", "F4")
    bool separator = false;
    int parent = -1;     //!< index of the sub-menu item holding it, -1 on the top level
    bool subMenu = false;
    bool visible = true;
    bool enabled = true;
    bool checkable = false;
    bool checked = false;

    static TreeMenuItem separatorItem() { TreeMenuItem i; i.separator = true; return i; }
    //! An item that runs \a command; \a parent is the index of its sub-menu item, -1 on the top level.
    static TreeMenuItem entry(const char *name, const char *caption, int command, const char *shortcut = "",
                              int parent = -1)
    {
        TreeMenuItem i;
        i.name = QString::fromLatin1(name);
        i.caption = QString::fromLatin1(caption);
        i.command = command;
        i.shortcut = QString::fromLatin1(shortcut);
        i.parent = parent;
        return i;
    }
};

//! The tree commands selected by the low seven bits of a menu item's number.
namespace TreeCommand {
enum : int {
    ShowAll = 1, HideAll = 2, Activate = 3, Suspend = 4,
    AddItem = 8, EditItem = 9, DeleteItem = 10,
    AddGroup = 16, EditGroup = 17, DeleteGroup = 18,
    Refresh = 32,
    InitializeItem = 64, ViewItemSetup = 65, RunItem = 66, SetItemOptions = 67, InitializeAndSetOptions = 68,
    TogglePrivate = 69,
};
constexpr int commandOf(int number) { return number & 127; }
//! The bits (128, 256) a window with several trees uses to say which tree a number belongs to.
constexpr int treeBitsOf(int number) { return number & (128 | 256); }
} // namespace TreeCommand

//! A three-level tree over a group table and an item table: a root, one node
//! per group, one node per item under its group. Holds the nodes, their order,
//! expanded state and selection, the pop-up menu's state, and the commands
//! with their base behaviour; the subclasses configure it and override the
//! virtual operations. A view shows it and follows its signals.
class myTTreeView : public QAbstractItemModel
{
    Q_OBJECT
public:
    enum Role { KeyRole = Qt::UserRole + 1, LevelRole, ImageRole, ExpandedRole };
    static constexpr const char *MimeType = "application/x-quorvel-tree-node";

    explicit myTTreeView(SessionContext &session, QObject *parent = nullptr);
    ~myTTreeView() override;

    // --- configuration and building ---
    void setConfig(const TreeConfig &config) { m_config = config; }
    const TreeConfig &config() const { return m_config; }
    TreeConfig &config() { return m_config; }
    const TreeIcons &icons() const { return m_icons; }
    //! Names of the group table's key, text and suspend fields for the basis.
    QString groupKeyField() const;
    QString groupTextField() const;
    QString groupSuspendField() const;
    //! Builds the tree from the tables (the first time, after configuring).
    void build();
    //! Frees every node and builds again (command 32).
    void refresh();
    //! Frees the nodes' keys and the nodes (when the window closes).
    void release();
    bool isRebuilding() const { return m_rebuilding; }
    //! Asked before the cursors follow a selection: true while the main window closes.
    void setClosingCheck(std::function<bool()> closing) { m_closing = std::move(closing); }
    //! Turns the image numbers into what the view draws (Qt::DecorationRole).
    void setIconProvider(std::function<QVariant(int)> provider) { m_iconProvider = std::move(provider); }

    // --- nodes ---
    QModelIndex rootIndex() const;
    QModelIndex groupIndex(const QString &key) const;
    QModelIndex itemIndex(const QString &groupKey, const QString &itemKey) const;
    int level(const QModelIndex &node) const;
    QString nodeKey(const QModelIndex &node) const;
    QString nodeText(const QModelIndex &node) const;
    int nodeImage(const QModelIndex &node) const;
    void setNodeText(const QModelIndex &node, const QString &text);
    void setNodeImageIndex(const QModelIndex &node, int image);
    //! Texts compared by their character codes as unsigned values, a prefix first.
    static bool textLess(const QString &a, const QString &b);

    // --- expanded state and selection ---
    bool isExpanded(const QModelIndex &node) const;
    void setExpanded(const QModelIndex &node, bool expanded);
    void expandAll();
    void collapseAll();
    //! The root's and every group's expanded flag, by position.
    QVector<bool> rememberExpandedState() const;
    void restoreExpandedState(const QVector<bool> &state);
    QModelIndex selected() const;
    //! Makes \a node the selected node; the detail and item cursors follow.
    void select(const QModelIndex &node);

    // --- commands and pop-up menu ---
    //! Runs the command the number's low seven bits select; numbers outside the table do nothing.
    //! A command whose menu item preparePopup leaves disabled does nothing either.
    void command(int number);
    void setMenuItems(const QVector<TreeMenuItem> &items);
    const QVector<TreeMenuItem> &menuItems() const { return m_menu; }
    //! The first menu item carrying the command (low seven bits), or null.
    TreeMenuItem *menuItem(int command);
    const TreeMenuItem *menuItem(int command) const;
    //! Called each time the menu opens: sets what is enabled and visible.
    virtual void preparePopup();

    // --- drag and drop ---
    //! Starts dragging an item node; Ctrl held copies when the tree may copy. False when it may not be dragged.
    bool startDrag(const QModelIndex &node, bool ctrlHeld);
    bool isDragging() const { return m_drag != nullptr; }
    bool isCopyDrag() const { return m_dragCopy; }
    QModelIndex draggedNode() const;
    bool mayDropOn(const QModelIndex &node);
    //! Drops the dragged item on a group node; false when refused.
    bool drop(const QModelIndex &target);
    void cancelDrag();

    // --- QAbstractItemModel ---
    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                         const QModelIndex &parent) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;
    Qt::DropActions supportedDragActions() const override;
    Qt::DropActions supportedDropActions() const override;

signals:
    void expandedChanged(const QModelIndex &node, bool expanded);
    void selectedChanged(const QModelIndex &node);
    //! The tree was built again; the view re-reads expanded state and selection.
    void rebuilt();

protected:
    // The virtual operations, in slot order.
    virtual void addItem() = 0;
    virtual void deleteItem() = 0;
    virtual void addGroup() = 0;
    virtual void deleteGroup() = 0;
    virtual void editGroup() {}
    virtual void editItem() {}
    //! Shows the item's edit window; true for OK.
    virtual bool editItemDialog() { return false; }
    virtual void runItem() {}
    virtual void initializeItem() {}
    virtual void setItemOptions() {}
    virtual void initializeAndSetOptions() {}
    virtual void viewItemSetup() {}
    virtual void setSuspended(TableCursor &cursor, const QString &keyField, const QString &suspendField, bool value);
    //! May Activate and Suspend change \a node's row? The base: only in an editable tree.
    virtual bool maySuspend(const QModelIndex &node) { Q_UNUSED(node); return m_config.editable; }
public:
    virtual bool acceptsDrop(const QModelIndex &group);
protected:
    //! Copies the current item row to a group; true when a row was written (the cursor on it).
    virtual bool copyItemTo(const QString &groupKey, const QString &otherKey, bool disabled);
    //! Sets the node's icon from its row (the row is current).
    virtual void setNodeImage(const QModelIndex &node);
    virtual void findMenuItems();
    virtual void setImageIndexes() { m_icons = TreeIcons(); }
    //! Sets the group cursor's filter before a build; the base keeps every group.
    virtual void filterGroups();
    virtual QString itemCaption();
    virtual QString itemKey();
    //! Further item fields itemCaption, itemKey or setNodeImage read in an override.
    virtual QStringList extraItemFields() const { return {}; }
    //! True when the item with this key is the logged-on user.
    virtual bool itemIsLoggedOnUser(const QString &key) { Q_UNUSED(key); return false; }

    void setIcons(const TreeIcons &icons) { m_icons = icons; }
    //! A field of the current group or item row: the row being built, else the cursor's.
    QVariant groupValue(const QString &field) const;
    QVariant itemValue(const QString &field) const;
    SessionContext &session() { return m_session; }

    // Node changes that keep the order.
    QModelIndex addGroupNode(const QString &key, const QString &text);
    QModelIndex addItemNode(const QModelIndex &group, const QString &key, const QString &text);
    void removeNode(const QModelIndex &node);
    void sortChildren(const QModelIndex &node);
    void sortAll();
    //! The group node's text for a key and description: "PRIVATE" for the user's private group.
    QString groupText(const QString &key, const QString &description) const;

    // The behaviours the subclasses share. \a groupWindow opens the group window
    // in add or edit mode on the group cursor and returns true for OK.
    void addGroupCommon(const std::function<bool()> &groupWindow);
    void editGroupCommon(const std::function<bool()> &groupWindow);
    //! Refuses while \a itemTable or \a linkTable names the group; asks, then deletes.
    void deleteGroupCommon(TableCursor &itemTable, TableCursor &linkTable);
    void deleteItemCommon();
    void editItemCommon();
    //! Finds a row by an exact key with the cursor's filter off, restoring the filter after.
    static bool locateUnfiltered(TableCursor &cursor, const QString &field, const QString &key);
    //! Posts the row being edited; when that fails the change is dropped
    //! before the error goes on, so no later move of the cursor writes it.
    static void postOrDrop(TableCursor &cursor);

private:
    struct Node;
    Node *nodeOf(const QModelIndex &index) const;
    QModelIndex indexOf(const Node *node) const;
    void clearNodes();
    void doBuild();
    void suspendSelected(bool value);
    void followSelection();
    void sortNode(Node *node, bool recursive);
    void emitExpanded(Node *node);

    SessionContext &m_session;
    TreeConfig m_config;
    TreeIcons m_icons;
    std::unique_ptr<Node> m_root;
    Node *m_selected = nullptr;
    Node *m_drag = nullptr;
    bool m_dragCopy = false;
    bool m_rebuilding = false;
    bool m_menuFound = false;
    QVector<TreeMenuItem> m_menu;
    std::function<bool()> m_closing;
    std::function<QVariant(int)> m_iconProvider;
    const QStringList *m_rowFields = nullptr;   //!< the bulk row being built, with its fields
    const QVariantList *m_rowValues = nullptr;
    bool m_rowIsGroup = false;
};

} // namespace qv

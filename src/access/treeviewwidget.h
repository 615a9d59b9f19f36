#pragma once

#include <QPoint>
#include <QTreeView>

#include <QHash>

class QAction;
class QMenu;

namespace qv {

class myTTreeView;

//! The image of a tree icon number: small drawn shapes, grey crossed for the suspended ones.
QIcon treeIcon(int number);

//! Shows a myTTreeView: follows its expanded state and selection, builds the
//! pop-up menu from its menu items (object names are the items' names, the
//! model prepares it each time it opens), and passes drags and drops to it.
//! Nodes are not edited in place.
class TreeViewWidget : public QTreeView
{
    Q_OBJECT
public:
    explicit TreeViewWidget(QWidget *parent = nullptr);

    void setTree(myTTreeView *tree);
    myTTreeView *tree() const { return m_tree; }
    //! The pop-up menu built from the tree's items (rebuilt by rebuildMenu()).
    QMenu *popupMenu() const { return m_menu; }
    void rebuildMenu();
    //! Prepares the menu and brings the actions' state up to date.
    void preparePopup();
    //! Where the right button last went down, in screen coordinates.
    QPoint popupPoint() const { return m_popupPoint; }
    QAction *action(int command) const;

signals:
    void nodeDoubleClicked(const QModelIndex &node);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    void followModel();
    void syncActions();

    myTTreeView *m_tree = nullptr;
    QMenu *m_menu = nullptr;
    QVector<QAction *> m_actions; //!< one per menu item, by index
    QPoint m_popupPoint;
    bool m_following = false;
};

} // namespace qv

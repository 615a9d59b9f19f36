#pragma once

#include "linkpickerlist.h"

#include <QDialog>
#include <QIcon>
#include <QPoint>

#include <memory>

QT_BEGIN_NAMESPACE
class QListWidget;
class QListWidgetItem;
QT_END_NAMESPACE

namespace qv {

class FormPlacement;
class Registry;

//! "Link with...": a small tool window listing the rows of a table the
//! caller has filtered, opened where the tree was right-clicked. Double-click
//! or Enter on an entry chooses its row (the table stands on it) and closes
//! the window with Accepted; closing otherwise chooses nothing.
class TrGroupLBoxF : public QDialog
{
    Q_OBJECT
public:
    //! \a keyField is the table's key field; \a icon is shown on every row's
    //! entry; the position is remembered as "RGroupSelect" below \a baseKey
    //! (the user's registry key) but the window opens at \a at.
    TrGroupLBoxF(TableCursor &table, const QString &keyField, const QIcon &icon, const QPoint &at,
                 Registry &registry, const QString &baseKey, QWidget *parent = nullptr);
    ~TrGroupLBoxF() override;

    bool isChosen() const { return m_list.isChosen(); }
    QListWidget *listWidget() const { return m_view; }
    //! Chooses the entry in row \a index as a double-click does.
    void chooseRow(int index);

protected:
    void done(int result) override;

private:
    LinkPickerList m_list;
    QListWidget *m_view;
    std::unique_ptr<FormPlacement> m_placement;
};

} // namespace qv

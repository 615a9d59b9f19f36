/*
 * Builds the "Link with..." tool window. The constructor loads the entries from a LinkPickerList
 * over the given table and fills a QListWidget with them. It then restores the stored size and
 * moves the window to the caller's point. Activating or double-clicking an item passes its row to
 * chooseRow, which accepts only when the list takes the choice. done saves the placement and turns
 * any close without a choice into Rejected.
 */
#include "rgrouplboxf.h"

#include "platform/formplacement.h"
#include "platform/helpviewer.h"

#include <QListWidget>
#include <QVBoxLayout>

namespace qv {

TrGroupLBoxF::TrGroupLBoxF(TableCursor &table, const QString &keyField, const QIcon &icon, const QPoint &at,
                           Registry &registry, const QString &baseKey, QWidget *parent)
    : QDialog(parent, Qt::Tool)
    , m_list(table, keyField)
    , m_view(new QListWidget(this))
    , m_placement(std::make_unique<FormPlacement>(registry, QStringLiteral("RGroupSelect"), baseKey))
{
    setWindowTitle(QStringLiteral("Link with..."));
    setObjectName(QStringLiteral("RGroupSelect"));
    HelpViewer::setHelpContext(this, 82200);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);

    m_list.load();
    for (const LinkPickerEntry &entry : m_list.entries()) {
        auto *item = new QListWidgetItem(entry.text, m_view);
        // Only entries with a key get the icon and carry the key in Qt::UserRole; the other
        // entries are plain text rows.
        if (entry.hasKey()) {
            item->setIcon(icon);
            item->setData(Qt::UserRole, entry.key);
        }
    }
    // With the first row current, Enter can choose at once; an empty list has no current row.
    if (m_view->count() > 0)
        m_view->setCurrentRow(0);

    // The stored size is kept; the window opens where the caller asked.
    m_placement->restore(*this);
    // Runs after restore, so the caller's point wins over any stored position.
    move(at);

    // Enter activates an item; a double-click does too, unless the style
    // activates on a single click.
    connect(m_view, &QListWidget::itemActivated, this,
            [this](QListWidgetItem *item) { chooseRow(m_view->row(item)); });
    connect(m_view, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem *item) { chooseRow(m_view->row(item)); });
}

TrGroupLBoxF::~TrGroupLBoxF() = default;

void TrGroupLBoxF::chooseRow(int index)
{
    // When choose refuses the row, the window stays open.
    if (m_list.choose(index))
        accept();
}

void TrGroupLBoxF::done(int result)
{
    m_placement->save(*this);
    // Even accept() ends as Rejected if the list holds no choice.
    QDialog::done(isChosen() ? result : QDialog::Rejected);
}

} // namespace qv

/*
 * Edits the database password aliases through an AliasListEditor filled from the registry when the
 * dialog is built. The list widget is only a view, refilled from that editor after every change.
 * Check marks, drag moves and the pop-up menu's Add, Rename, Delete and password actions all go to
 * the editor first. Any refusal text the editor returns goes to the status bar with a beep. OK
 * copies the editor's folder into the session and saves it. The text and password prompts are
 * replaceable functions, so tests can drive the dialog without modal windows.
 */
#include "databasealiasesdialog.h"

#include "passwordentrydialog.h"
#include "usercaption.h"

#include "platform/helpviewer.h"
#include "platform/promptservice.h"
#include "platform/registry.h"
#include "session/sessioncontext.h"
#include "settings/reportsettings.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QVBoxLayout>

#include <algorithm>

namespace qv {

TdbPwordF::TdbPwordF(SessionContext &session, Registry &registry, QWidget *parent)
    : QDialog(parent)
    , m_session(session)
    , m_registry(registry)
    , m_editor([&] {
        // Loading also overwrites the session's own alias list, not only the copy the editor
        // takes.
        ReportSettings::loadAliases(registry, session.passwordAliases);
        return session.passwordAliases;
    }())
    , m_textEntry([this](const QString &caption, const QString &initial) -> std::optional<QString> {
        bool ok = false;
        // The caption serves as both the window title and the label. A cancelled prompt gives
        // nullopt, so the callers leave the list as it was.
        const QString text = QInputDialog::getText(this, caption, caption, QLineEdit::Normal, initial, &ok);
        return ok ? std::optional<QString>(text) : std::nullopt;
    })
    , m_passwordEntry([](TpasswordEntryF &dialog) { dialog.exec(); })
{
    setObjectName(QStringLiteral("dbPwordF"));
    setWindowTitle(QStringLiteral("Database Alias Management"));
    HelpViewer::setHelpContext(this, 30780);
    auto *layout = new QVBoxLayout(this);
    UserCaption::addTo(this, layout, session.preferences);
    layout->addWidget(new QLabel(QStringLiteral("Database Alias"), this));
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("aliasList"));
    m_list->setDragDropMode(QAbstractItemView::InternalMove);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(m_list);
    m_list->installEventFilter(this);
    // Every action is in the pop-up menu: an empty list says how to reach it.
    m_emptyHint = new QLabel(QStringLiteral("Right-click or press Shift+F10 to add an alias"), m_list->viewport());
    m_emptyHint->setObjectName(QStringLiteral("emptyHint"));
    m_emptyHint->setAlignment(Qt::AlignCenter);
    // Being disabled gives the hint its greyed look. Being transparent to the mouse lets clicks
    // and right clicks reach the list beneath it.
    m_emptyHint->setEnabled(false);
    m_emptyHint->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *hintLayout = new QVBoxLayout(m_list->viewport());
    hintLayout->addWidget(m_emptyHint);
    // The list is at least as wide as the hint, so the line is read whole.
    const QMargins margins = hintLayout->contentsMargins();
    m_list->setMinimumWidth(m_emptyHint->sizeHint().width() + margins.left() + margins.right() + 2 * m_list->frameWidth());
    auto *form = new QFormLayout;
    m_passwordStatus = new QLineEdit(this);
    m_passwordStatus->setReadOnly(true);
    form->addRow(QStringLiteral("Password Status"), m_passwordStatus);
    layout->addLayout(form);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &TdbPwordF::okClick);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    m_statusBar = new QLabel(this);
    m_statusBar->setFrameShape(QFrame::StyledPanel);
    layout->addWidget(m_statusBar);

    connect(m_list, &QListWidget::currentRowChanged, this, &TdbPwordF::showStatus);
    connect(m_list, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
        // m_filling is set while fill() rebuilds the items, so the check states it sets there are
        // not taken as the user's changes.
        if (!m_filling)
            setChecked(m_list->row(item), item->checkState() == Qt::Checked);
    });
    connect(m_list->model(), &QAbstractItemModel::rowsMoved, this,
            [this](const QModelIndex &, int from, int, const QModelIndex &, int to) {
                if (!m_filling)
                    moveAlias(from, to > from ? to - 1 : to);
            });
    connect(m_list, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { popUpMenu(m_list->viewport()->mapToGlobal(at)); });
    fill(0);
}

bool TdbPwordF::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool menuKey = (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier)
                             || (key->key() == Qt::Key_Menu && key->modifiers() == Qt::NoModifier);
        if (menuKey) {
            // The menu opens at the selected alias, else at the top of the list.
            const QListWidgetItem *item = m_list->currentItem();
            const QRect at = item ? m_list->visualItemRect(item) : QRect();
            popUpMenu(m_list->viewport()->mapToGlobal(item ? at.bottomLeft() : QPoint(0, 0)));
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TdbPwordF::popUpMenu(const QPoint &globalPos)
{
    // The guard keeps a second menu from opening while exec() is still showing one.
    if (m_menuShown)
        return; // the Menu key can bring a context menu request of its own
    m_menuShown = true;
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("aliasMenu"));
    menu.addAction(QStringLiteral("Add"), this, &TdbPwordF::addClick);
    const bool selected = m_list->currentRow() >= 0;
    menu.addAction(QStringLiteral("Rename"), this, &TdbPwordF::renameClick)->setEnabled(selected);
    menu.addAction(QStringLiteral("Delete"), this, &TdbPwordF::deleteClick)->setEnabled(selected);
    menu.addAction(QStringLiteral("Set/Change Password"), this, &TdbPwordF::passwordClick)->setEnabled(selected);
    // exec() blocks until the menu closes, so the flag stays set while a chosen action runs.
    menu.exec(globalPos);
    m_menuShown = false;
}

void TdbPwordF::fill(int select)
{
    m_filling = true;
    m_list->clear();
    for (int i = 0; i < m_editor.count(); ++i) {
        auto *item = new QListWidgetItem(m_editor.alias(i).name, m_list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsDragEnabled);
        item->setCheckState(m_editor.alias(i).enabled ? Qt::Checked : Qt::Unchecked);
    }
    m_filling = false;
    m_emptyHint->setVisible(m_editor.count() == 0);
    // The selection is clamped to the list. Example: after the last of three aliases is deleted,
    // fill(2) selects row 1. An empty list selects nothing.
    m_list->setCurrentRow(m_editor.count() == 0 ? -1 : std::clamp(select, 0, m_editor.count() - 1));
    showStatus();
}

void TdbPwordF::showStatus()
{
    const int row = m_list->currentRow();
    // The range check also covers no selection (-1), which leaves the status box empty.
    m_passwordStatus->setText(row >= 0 && row < m_editor.count() ? dbPasswordT::statusText(m_editor.alias(row).status) : QString());
}

QString TdbPwordF::passwordStatus() const
{
    return m_passwordStatus->text();
}

QString TdbPwordF::statusBar() const
{
    return m_statusBar->text();
}

void TdbPwordF::refuse(const QString &message)
{
    m_statusBar->setText(message);
    PromptService::instance().beep();
}

void TdbPwordF::addClick()
{
    // Because the limit is checked first, the name prompt never opens when no alias can be added.
    if (const QString refusal = m_editor.addRefusal(); !refusal.isEmpty())
        return refuse(refusal); // no dialog at the maximum
    const std::optional<QString> name = m_textEntry(QStringLiteral("Enter new item"), QString());
    if (!name)
        return;
    if (const QString refusal = m_editor.add(*name); !refusal.isEmpty())
        return refuse(refusal);
    // After the rebuild, the last row is selected.
    fill(m_editor.count() - 1);
}

void TdbPwordF::renameClick()
{
    const int row = m_list->currentRow();
    if (row < 0)
        return;
    const std::optional<QString> name = m_textEntry(QStringLiteral("Enter new name"), m_editor.alias(row).name);
    if (!name)
        return;
    if (const QString refusal = m_editor.rename(row, *name); !refusal.isEmpty())
        return refuse(refusal);
    fill(row);
}

void TdbPwordF::deleteClick()
{
    const int row = m_list->currentRow();
    if (row < 0)
        return;
    // The prompt defaults to No, so only an explicit Yes removes the alias.
    if (PromptService::instance().yesNo(QStringLiteral("Delete the Database Password Alias '%1'?").arg(m_editor.alias(row).name),
                                        QStringLiteral("Confirm Delete"), 30780, PromptAnswer::No)
        != PromptAnswer::Yes)
        return;
    m_editor.remove(row);
    fill(row); // the same position, or the new last alias
}

void TdbPwordF::passwordClick()
{
    const int row = m_list->currentRow();
    if (row < 0)
        return;
    // The password dialog works on the same editor and row, so the status is refreshed after it
    // closes, whatever its outcome.
    TpasswordEntryF entry(m_editor, row, this);
    m_passwordEntry(entry);
    showStatus();
}

void TdbPwordF::setChecked(int row, bool checked)
{
    // Rows outside the editor's list are ignored.
    if (row < 0 || row >= m_editor.count())
        return;
    m_editor.setEnabled(row, checked);
    showStatus();
}

void TdbPwordF::moveAlias(int from, int to)
{
    m_editor.move(from, to);
    fill(to); // the moved alias stays selected
}

void TdbPwordF::okClick()
{
    // Both the session and the registry get the editor's folder; nothing is stored before OK.
    m_session.passwordAliases = m_editor.folder();
    ReportSettings::saveAliases(m_registry, m_editor.folder());
    accept();
}

} // namespace qv

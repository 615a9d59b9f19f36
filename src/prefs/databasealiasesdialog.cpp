#include "databasealiasesdialog.h"

#include "usercaption.h"

#include "settings/reportsettings.h"

#include "platform/clock.h"
#include "platform/gradientcaption.h"
#include "platform/helpviewer.h"
#include "platform/promptservice.h"
#include "platform/registry.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv {

namespace {

GradientCaption *addCaption(QDialog *dialog, QVBoxLayout *layout, const SessionContext &session)
{
    auto *caption = new GradientCaption(dialog->windowTitle(), dialog);
    UserCaption::apply(*caption, session.preferences);
    layout->addWidget(caption);
    return caption;
}

// Without the right, every control but Cancel only shows its value.
void makeReadOnly(QDialog *dialog, QDialogButtonBox *buttons)
{
    for (QWidget *child : dialog->findChildren<QWidget *>()) {
        if (qobject_cast<QLineEdit *>(child) || qobject_cast<QDateEdit *>(child) || qobject_cast<QComboBox *>(child))
            child->setEnabled(false);
    }
    buttons->button(QDialogButtonBox::Ok)->setEnabled(false);
}

} // namespace

// --- TrValuesF ---

TrValuesF::TrValuesF(SessionContext &session, Registry &registry, QWidget *parent)
    : QDialog(parent)
    , m_session(session)
    , m_registry(registry)
{
    setObjectName(QStringLiteral("rValuesF"));
    setWindowTitle(QStringLiteral("Report Constants"));
    HelpViewer::setHelpContext(this, 80400);
    const reportConstantsT stored = ReportSettings::loadConstants(registry);
    auto *layout = new QVBoxLayout(this);
    m_caption = addCaption(this, layout, session);

    auto *dates = new QGroupBox(QStringLiteral("Own Start Dates"), this);
    auto *datesLayout = new QFormLayout(dates);
    auto *dateRow = new QHBoxLayout;
    for (int i = 0; i < 4; ++i) {
        m_dates[size_t(i)] = new QDateEdit(stored.quarterStarts[size_t(i)], dates);
        m_dates[size_t(i)]->setCalendarPopup(true);
        m_dates[size_t(i)]->setMinimumDate(QDate(1899, 12, 30));
        m_dates[size_t(i)]->setDisplayFormat(QStringLiteral("dd MMM yyyy"));
        dateRow->addWidget(m_dates[size_t(i)]);
    }
    datesLayout->addRow(QStringLiteral("Quarters 1 - 4"), dateRow);
    layout->addWidget(dates);

    auto *titles = new QGroupBox(QStringLiteral("Grouping Titles"), this);
    auto *titlesLayout = new QFormLayout(titles);
    auto *quarterRow = new QHBoxLayout;
    for (int i = 0; i < 4; ++i) {
        m_quarters[size_t(i)] = new QLineEdit(stored.quarterTitles[size_t(i)], titles);
        quarterRow->addWidget(m_quarters[size_t(i)]);
    }
    titlesLayout->addRow(QStringLiteral("Quarters"), quarterRow);
    auto *halfRow = new QHBoxLayout;
    for (int i = 0; i < 2; ++i) {
        m_halves[size_t(i)] = new QLineEdit(stored.halfTitles[size_t(i)], titles);
        halfRow->addWidget(m_halves[size_t(i)]);
    }
    titlesLayout->addRow(QStringLiteral("Half Years"), halfRow);
    layout->addWidget(titles);

    auto *formats = new QFormLayout;
    m_fullYear = new QComboBox(this);
    m_fullYear->addItems(reportConstantsT::fullYearFormats());
    m_fullYear->setCurrentIndex(stored.fullYearFormat);
    m_splitYear = new QComboBox(this);
    m_splitYear->addItems(reportConstantsT::splitYearFormats());
    m_splitYear->setCurrentIndex(stored.splitYearFormat);
    m_separator = new QLineEdit(stored.splitYearSeparator, this);
    formats->addRow(QStringLiteral("Full Year"), m_fullYear);
    formats->addRow(QStringLiteral("Split Year"), m_splitYear);
    formats->addRow(QStringLiteral("Separator"), m_separator);
    layout->addLayout(formats);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Ok"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TrValuesF::okClick);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    if (!session.rights.manageReports)
        makeReadOnly(this, buttons);
}

reportConstantsT TrValuesF::record() const
{
    reportConstantsT c;
    for (int i = 0; i < 4; ++i) {
        c.quarterStarts[size_t(i)] = m_dates[size_t(i)]->date();
        c.quarterTitles[size_t(i)] = m_quarters[size_t(i)]->text();
    }
    for (int i = 0; i < 2; ++i)
        c.halfTitles[size_t(i)] = m_halves[size_t(i)]->text();
    c.fullYearFormat = m_fullYear->currentIndex();
    c.splitYearFormat = m_splitYear->currentIndex();
    c.splitYearSeparator = m_separator->text();
    return c;
}

QString TrValuesF::captionText() const
{
    return m_caption->text();
}

void TrValuesF::okClick()
{
    const reportConstantsT c = record();
    if (const QString refusal = c.validate(); !refusal.isEmpty()) {
        m_caption->setText(refusal);
        setWindowTitle(refusal);
        PromptService::instance().beep();
        return;
    }
    m_session.constants = c.sessionCopy(Clock::instance().today());
    ReportSettings::saveConstants(m_registry, c);
    accept();
}

// --- ThdrValsF ---

ThdrValsF::ThdrValsF(SessionContext &session, Registry &registry, QWidget *parent)
    : QDialog(parent)
    , m_session(session)
    , m_registry(registry)
{
    setObjectName(QStringLiteral("hdrValsF"));
    setWindowTitle(QStringLiteral("Report Header Values"));
    HelpViewer::setHelpContext(this, 32140);
    const reportHeadersT stored = ReportSettings::loadHeaders(registry); // the stored texts, not the session copy
    auto *layout = new QVBoxLayout(this);
    addCaption(this, layout, session);
    auto *form = new QFormLayout;
    for (int i = 0; i < 10; ++i) {
        m_boxes[size_t(i)] = new QLineEdit(i < 9 ? stored.headers[size_t(i)] : stored.companyName, this);
        form->addRow(i < 9 ? QString::number(i + 1) : QStringLiteral("$CoName Text"), m_boxes[size_t(i)]);
    }
    layout->addLayout(form);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &ThdrValsF::okClick);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    if (!session.rights.manageReports)
        makeReadOnly(this, buttons);
}

void ThdrValsF::okClick()
{
    reportHeadersT h;
    for (int i = 0; i < 9; ++i)
        h.headers[size_t(i)] = m_boxes[size_t(i)]->text();
    h.companyName = m_boxes[9]->text();
    m_session.headers = h; // the next run uses them at once
    ReportSettings::saveHeaders(m_registry, h);
    accept();
}

// --- TpasswordEntryF ---

TpasswordEntryF::TpasswordEntryF(AliasListEditor &editor, int alias, QWidget *parent)
    : QDialog(parent)
    , m_editor(editor)
    , m_alias(alias)
{
    setObjectName(QStringLiteral("passwordEntryF"));
    setWindowTitle(QStringLiteral("For '%1'").arg(editor.alias(alias).name));
    HelpViewer::setHelpContext(this, 80800);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Enter password twice"), this));
    for (QLineEdit **edit : {&m_first, &m_second}) {
        *edit = new QLineEdit(this);
        (*edit)->setEchoMode(QLineEdit::Password);
        (*edit)->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
        (*edit)->setMaxLength(PasswordScrambler::kMaxBytes);
        layout->addWidget(*edit);
    }
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &TpasswordEntryF::okClick);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    m_status = new QLabel(this);
    m_status->setFrameShape(QFrame::StyledPanel);
    layout->addWidget(m_status);
}

QString TpasswordEntryF::statusText() const
{
    return m_status->text();
}

void TpasswordEntryF::okClick()
{
    const QString refusal = m_editor.setPassword(m_alias, m_first->text(), m_second->text());
    if (refusal.isEmpty()) {
        accept();
        return;
    }
    m_status->setText(refusal);
    PromptService::instance().beep();
}

// --- TdbPwordF ---

TdbPwordF::TdbPwordF(SessionContext &session, Registry &registry, QWidget *parent)
    : QDialog(parent)
    , m_session(session)
    , m_registry(registry)
    , m_editor([&] {
        ReportSettings::loadAliases(registry, session.passwordAliases);
        return session.passwordAliases;
    }())
    , m_textEntry([this](const QString &caption, const QString &initial) -> std::optional<QString> {
        bool ok = false;
        const QString text = QInputDialog::getText(this, caption, caption, QLineEdit::Normal, initial, &ok);
        return ok ? std::optional<QString>(text) : std::nullopt;
    })
    , m_passwordEntry([](TpasswordEntryF &dialog) { dialog.exec(); })
{
    setObjectName(QStringLiteral("dbPwordF"));
    setWindowTitle(QStringLiteral("Database Alias Management"));
    HelpViewer::setHelpContext(this, 30780);
    auto *layout = new QVBoxLayout(this);
    addCaption(this, layout, session);
    layout->addWidget(new QLabel(QStringLiteral("Database Alias"), this));
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("aliasList"));
    m_list->setDragDropMode(QAbstractItemView::InternalMove);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(m_list);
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
        if (!m_filling)
            setChecked(m_list->row(item), item->checkState() == Qt::Checked);
    });
    connect(m_list->model(), &QAbstractItemModel::rowsMoved, this,
            [this](const QModelIndex &, int from, int, const QModelIndex &, int to) {
                if (!m_filling)
                    moveAlias(from, to > from ? to - 1 : to);
            });
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        QMenu menu(this);
        menu.addAction(QStringLiteral("Add"), this, &TdbPwordF::addClick);
        const bool selected = m_list->currentRow() >= 0;
        menu.addAction(QStringLiteral("Rename"), this, &TdbPwordF::renameClick)->setEnabled(selected);
        menu.addAction(QStringLiteral("Delete"), this, &TdbPwordF::deleteClick)->setEnabled(selected);
        menu.addAction(QStringLiteral("Set/Change Password"), this, &TdbPwordF::passwordClick)->setEnabled(selected);
        menu.exec(m_list->viewport()->mapToGlobal(at));
    });
    fill(0);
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
    m_list->setCurrentRow(m_editor.count() == 0 ? -1 : std::clamp(select, 0, m_editor.count() - 1));
    showStatus();
}

void TdbPwordF::showStatus()
{
    const int row = m_list->currentRow();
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
    if (const QString refusal = m_editor.addRefusal(); !refusal.isEmpty())
        return refuse(refusal); // no dialog at the maximum
    const std::optional<QString> name = m_textEntry(QStringLiteral("Enter new item"), QString());
    if (!name)
        return;
    if (const QString refusal = m_editor.add(*name); !refusal.isEmpty())
        return refuse(refusal);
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
    TpasswordEntryF entry(m_editor, row, this);
    m_passwordEntry(entry);
    showStatus();
}

void TdbPwordF::setChecked(int row, bool checked)
{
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
    m_session.passwordAliases = m_editor.folder();
    ReportSettings::saveAliases(m_registry, m_editor.folder());
    accept();
}

} // namespace qv

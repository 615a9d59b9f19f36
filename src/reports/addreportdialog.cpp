#include "addreportdialog.h"

#include "characterlimit.h"
#include "filechooser.h"

#include "platform/formplacement.h"
#include "platform/helpviewer.h"
#include "platform/promptservice.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace qv {

TaddReportF::TaddReportF(ReportDialogRules rules, Registry &registry, const QString &baseKey, QWidget *parent)
    : QDialog(parent)
    , m_rules(std::move(rules))
    , m_placement(std::make_unique<FormPlacement>(registry, QStringLiteral("AddReport"), baseKey))
    , m_name(new QLineEdit(this))
    , m_file(new QLineEdit(this))
    , m_browse(new QToolButton(this))
    , m_group(new QComboBox(this))
    , m_disabled(new QCheckBox(QStringLiteral("Disabled"), this))
    , m_status(new QLabel(this))
    , m_ok(new QPushButton(QStringLiteral("Ok"), this))
    , m_cancel(new QPushButton(QStringLiteral("Cancel"), this))
{
    setWindowTitle(m_rules.caption());
    setObjectName(QStringLiteral("AddReport"));
    HelpViewer::setHelpContext(this, 12600);

    // The limits count characters as the store does, so a name of 30
    // characters outside the basic plane (two UTF-16 units each) still fits.
    CharacterLimit::apply(m_name, ReportDialogRules::descriptionLimit, m_rules.initialName());
    CharacterLimit::apply(m_file, ReportDialogRules::reportFileLimit, m_rules.initialReportFile());
    m_browse->setText(QStringLiteral("..."));
    m_browse->setToolTip(QStringLiteral("Choose the report file"));
    for (const ReportGroupEntry &entry : m_rules.groups())
        m_group->addItem(entry.text, entry.key);
    m_group->setCurrentIndex(m_rules.initialGroupIndex());
    m_disabled->setChecked(m_rules.initialDisabled());

    m_group->setEnabled(m_rules.groupListEnabled());
    m_file->setEnabled(m_rules.reportFileEnabled());
    m_browse->setEnabled(m_rules.reportFileEnabled());
    m_disabled->setEnabled(m_rules.disabledBoxEnabled());

    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(m_file, 1);
    fileRow->addWidget(m_browse);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Descriptive Name"), m_name);
    form->addRow(QStringLiteral("Report File Name"), fileRow);
    form->addRow(QStringLiteral("Report Group"), m_group);
    form->addRow(QString(), m_disabled);

    auto *buttons = new QDialogButtonBox(this);
    m_ok->setDefault(true);
    buttons->addButton(m_ok, QDialogButtonBox::AcceptRole);
    buttons->addButton(m_cancel, QDialogButtonBox::RejectRole);
    m_status->setObjectName(QStringLiteral("status"));

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    layout->addWidget(m_status);

    connect(m_ok, &QPushButton::clicked, this, &TaddReportF::okClick);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_browse, &QToolButton::clicked, this, &TaddReportF::chooseFile);

    m_placement->restore(*this);
}

TaddReportF::~TaddReportF() = default;

ReportDialogInput TaddReportF::input() const
{
    return {m_name->text(), m_file->text(), m_group->currentIndex(), m_disabled->isChecked()};
}

void TaddReportF::okClick()
{
    const QString message = m_rules.okClick(input());
    if (message.isEmpty()) {
        m_status->clear();
        accept();
        return;
    }
    m_status->setText(ReportDialogRules::statusText(message));
    PromptService::instance().beep();
}

void TaddReportF::chooseFile()
{
    FileChooserRequest request;
    request.kind = FileChooserRequest::Kind::Open;
    request.title = QStringLiteral("Report File Name");
    const QString current = m_file->text();
    request.file = current == ReportDialogRules::noFile() ? QString() : current;
    request.filters = {QStringLiteral("Reports (*.rpt)"), QStringLiteral("All files (*.*)")};
    request.defaultSuffix = QStringLiteral("rpt");
    const QString chosen = FileChooser::choose(this, request);
    if (!chosen.isEmpty())
        m_file->setText(chosen);
}

void TaddReportF::done(int result)
{
    m_placement->save(*this);
    QDialog::done(result);
}

} // namespace qv

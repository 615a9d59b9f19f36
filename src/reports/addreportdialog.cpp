/*
 * Builds the report dialog's form from a ReportDialogRules value, which supplies the initial
 * texts, the group list, the starting choices and which fields may be edited. The dialog is placed
 * by RulesDialog under the name "AddReport". On OK, write() hands the current input() to the
 * rules' okClick() and returns its text. The browse button fills the file field from a file
 * chooser.
 */
#include "addreportdialog.h"

#include "characterlimit.h"
#include "filechooser.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

namespace qv {

TaddReportF::TaddReportF(ReportDialogRules rules, Registry &registry, const QString &baseKey, QWidget *parent)
    : RulesDialog(rules.caption(), QStringLiteral("AddReport"), 12600, registry, baseKey, parent)
    , m_rules(std::move(rules))
    , m_name(new QLineEdit(this))
    , m_file(new QLineEdit(this))
    , m_browse(new QToolButton(this))
    , m_group(new QComboBox(this))
    , m_disabled(new QCheckBox(QStringLiteral("Disabled"), this))
{
    // The limits count characters as the store does, so a name of 30
    // characters outside the basic plane (two UTF-16 units each) still fits.
    CharacterLimit::apply(m_name, ReportDialogRules::descriptionLimit, m_rules.initialName());
    // The file field gets the same character-count limit and cut as the name.
    CharacterLimit::apply(m_file, ReportDialogRules::reportFileLimit, m_rules.initialReportFile());
    m_browse->setText(QStringLiteral("..."));
    m_browse->setToolTip(QStringLiteral("Choose the report file"));
    // Items follow the order of the rules' group list, so initialGroupIndex() and the index
    // returned by input() both refer to positions in that list.
    for (const ReportGroupEntry &entry : m_rules.groups())
        m_group->addItem(entry.text, entry.key);
    m_group->setCurrentIndex(m_rules.initialGroupIndex());
    m_disabled->setChecked(m_rules.initialDisabled());

    m_group->setEnabled(m_rules.groupListEnabled());
    m_file->setEnabled(m_rules.reportFileEnabled());
    // The browse button follows the file field's enabled state, so a locked file name cannot be
    // changed through the chooser.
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

    connect(m_browse, &QToolButton::clicked, this, &TaddReportF::chooseFile);
    finishLayout(form);
}

TaddReportF::~TaddReportF() = default;

ReportDialogInput TaddReportF::input() const
{
    // The group is returned as a combo index, not as the item's key.
    return {m_name->text(), m_file->text(), m_group->currentIndex(), m_disabled->isChecked()};
}

void TaddReportF::chooseFile()
{
    FileChooserRequest request;
    request.kind = FileChooserRequest::Kind::Open;
    request.title = QStringLiteral("Report File Name");
    const QString current = m_file->text();
    // The rules' no-file text is not offered to the chooser as a starting file.
    request.file = current == ReportDialogRules::noFile() ? QString() : current;
    request.filters = {QStringLiteral("Reports (*.rpt)"), QStringLiteral("All files (*.*)")};
    request.defaultSuffix = QStringLiteral("rpt");
    const QString chosen = FileChooser::choose(this, request);
    // A cancelled chooser returns an empty text, which leaves the field as it was.
    if (!chosen.isEmpty())
        m_file->setText(chosen);
}

} // namespace qv

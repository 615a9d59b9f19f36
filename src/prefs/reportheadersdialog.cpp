/*
 * Report Header Values dialog. It fills ten line edits from the registry: nine header texts, then
 * the company name. On OK it writes them to both the session and the registry without any check.
 * Without the Manage Reports right the boxes only show their values and OK is disabled.
 */
#include "reportheadersdialog.h"

#include "readonlydialog.h"
#include "usercaption.h"

#include "platform/helpviewer.h"
#include "session/sessioncontext.h"
#include "settings/reportsettings.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace qv {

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
    UserCaption::addTo(this, layout, session.preferences);
    auto *form = new QFormLayout;
    for (int i = 0; i < 10; ++i) {
        // Index 9 holds the company name; indexes 0 to 8 hold the headers, which are labelled 1 to
        // 9.
        m_boxes[size_t(i)] = new QLineEdit(i < 9 ? stored.headers[size_t(i)] : stored.companyName, this);
        form->addRow(i < 9 ? QString::number(i + 1) : QStringLiteral("$CoName Text"), m_boxes[size_t(i)]);
    }
    layout->addLayout(form);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &ThdrValsF::okClick);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    if (!session.rights.manageReports)
        ReadOnlyDialog::apply(this, buttons);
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

} // namespace qv

/*
 * Collects the facts the About window shows and lays them out in a dialog. AboutInfo::gather reads
 * the product and build data, the print engine's version text, the data directory and a count of
 * session rows. The TAboutBox constructor calls it once and builds from the result a caption, a
 * large product title and a form of selectable labels.
 */
#include "aboutbox.h"

#include "engine/printsession.h"
#include "platform/appinfo.h"
#include "platform/helpviewer.h"
#include "prefs/usercaption.h"
#include "session/sessioncontext.h"
#include "store/datamodules.h"
#include "store/storeerror.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace qv {

AboutInfo AboutInfo::gather(TBaseData &data)
{
    AboutInfo info;
    info.product = QStringLiteral("Quorvel Reports");
    info.version = AppInfo::version();
    info.release = AppInfo::buildDate() + QStringLiteral(", ") + AppInfo::buildTime();
    info.engineVersions = PrintSession::instance().versionsText();
    info.dataPath = data.dataDirectory();
    TableCursor &sessions = data.SessionTbl;
    // The table's open and filter states are remembered so they can be restored after counting.
    const bool wasOpen = sessions.isOpen();
    const bool wasFiltered = sessions.isFiltered();
    try {
        if (!wasOpen)
            sessions.open();
        sessions.setFiltered(false); // every user's session counts
        info.currentUsers = QString::number(sessions.recordCount());
    } catch (const StoreError &e) {
        // A store error puts its message in place of the count in the Current users row.
        info.currentUsers = e.message();
    }
    // Runs after the try block, so the earlier filter and open states come back whether counting
    // succeeded or threw a StoreError.
    sessions.setFiltered(wasFiltered);
    if (!wasOpen)
        sessions.close();
    return info;
}

TAboutBox::TAboutBox(const SessionContext &session, TBaseData &data, QWidget *parent)
    : QDialog(parent)
    , m_info(AboutInfo::gather(data))
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("About Quorvel"));
    HelpViewer::setHelpContext(this, 10065);
    auto *layout = new QVBoxLayout(this);
    UserCaption::addTo(this, layout, session.preferences);
    auto *product = new QLabel(m_info.product, this);
    QFont big = product->font();
    // The product title is bold and half as large again as the dialog's font.
    big.setPointSizeF(big.pointSizeF() * 1.5);
    big.setBold(true);
    product->setFont(big);
    layout->addWidget(product);
    auto *form = new QFormLayout;
    // Each value label gets an object name and can be selected with the mouse.
    const auto row = [&](const QString &label, const QString &value, const char *name) {
        auto *field = new QLabel(value, this);
        field->setObjectName(QString::fromLatin1(name));
        field->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(label, field);
    };
    row(QStringLiteral("Version:"), m_info.version, "version");
    row(QStringLiteral("Release:"), m_info.release, "release");
    row(QStringLiteral("Print engine:"), m_info.engineVersions, "engine");
    row(QStringLiteral("Current users:"), m_info.currentUsers, "users");
    row(QStringLiteral("Data path:"), m_info.dataPath, "dataPath");
    layout->addLayout(form);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

} // namespace qv

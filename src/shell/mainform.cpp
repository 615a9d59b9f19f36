#include "mainform.h"

#include "platform/helpsystem.h"
#include "platform/helpviewer.h"

#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

namespace qv {

namespace {
constexpr int kMainHelpContext = 10000;
constexpr int kHelpMenuContext = 10060;
} // namespace

TMainForm::TMainForm(QWidget *parent)
    : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Quorvel"));
    setMinimumSize(150, 164);
    HelpViewer::setHelpContext(this, kMainHelpContext);

    auto *speedBar = new QToolBar(QStringLiteral("SpeedBar1"), this);
    speedBar->setObjectName(QStringLiteral("SpeedBar1"));
    speedBar->setMovable(false);
    addToolBar(speedBar);

    m_helpMenu = new QMenu(this);
    m_helpMenu->setToolTipsVisible(true);
    HelpViewer::setHelpContext(m_helpMenu, kHelpMenuContext);
    const auto addHelpItem = [this](const QString &caption, const QString &hint, auto handler) {
        QAction *action = m_helpMenu->addAction(caption, this, handler);
        action->setToolTip(hint.isEmpty() ? caption : hint);
        return action;
    };
    addHelpItem(QStringLiteral("&Contents"), QStringLiteral("Display the help contents screen"),
                [] { HelpSystem::instance().showContents(); });
    addHelpItem(QStringLiteral("&Search for Help On..."), QStringLiteral("Search help file for a topic"),
                [] { HelpSystem::instance().showSearch(QString()); });
    addHelpItem(QStringLiteral("&How to Use Help"), QStringLiteral("Help on using the help system"),
                [] { HelpSystem::instance().showHelpOnHelp(); });
    addHelpItem(QStringLiteral("Quorvel Support"), QString(), [] { HelpSystem::instance().showTopic(10200); });
    addHelpItem(QStringLiteral("Quorvel on the Web"), QString(), [] { HelpSystem::instance().showTopic(10220); });

    m_helpSpeedBtn = new QToolButton(speedBar);
    m_helpSpeedBtn->setObjectName(QStringLiteral("helpSpeedBtn"));
    m_helpSpeedBtn->setText(QStringLiteral("Help"));
    m_helpSpeedBtn->setToolTip(QStringLiteral("Help"));
    m_helpSpeedBtn->setMenu(m_helpMenu);
    m_helpSpeedBtn->setPopupMode(QToolButton::InstantPopup);
    speedBar->addWidget(m_helpSpeedBtn);

    m_runTView = new QTreeWidget(this);
    m_runTView->setObjectName(QStringLiteral("runTView"));
    m_runTView->setHeaderHidden(true);
    setCentralWidget(m_runTView);
    resize(320, 240);
}

} // namespace qv

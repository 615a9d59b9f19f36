#include "mainform.h"

#include "aboutbox.h"
#include "errorreport.h"
#include "passwordchange.h"
#include "userinfo.h"

#include "engine/crwexception.h"
#include "engine/printsession.h"
#include "platform/clock.h"
#include "platform/clocktimer.h"
#include "platform/formplacement.h"
#include "platform/gradientcaption.h"
#include "platform/helpsystem.h"
#include "platform/helpviewer.h"
#include "platform/promptservice.h"
#include "prefs/databasealiasesdialog.h"
#include "prefs/reportconstantsdialog.h"
#include "prefs/reportheadersdialog.h"
#include "prefs/setpreferences.h"
#include "prefs/usercaption.h"
#include "session/sessioncontext.h"
#include "session/sessionheartbeat.h"
#include "store/datamodules.h"
#include "store/storeerror.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QSplitter>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

namespace qv {

namespace {

constexpr int kMainHelp = 10000;
constexpr int kReportsHelp = 10020;
constexpr int kUserHelp = 10040;
constexpr int kHelpMenuHelp = 10060;
constexpr int kSetupHelp = 10070;
constexpr int kToolsHelp = 10120;
constexpr int kFirstTickMs = 100;
constexpr int kTickMs = SessionHeartbeat::kTickSeconds * 1000;
constexpr int kDockedMinimum = 24;

const char *const kSizeNames[DockLayout::kSites] = {"lhsDockPanel.Width", "rhsDockPanel.Width", "botDockPanel.Height"};
const char *const kTagNames[DockLayout::kSites] = {"lhsDockPanel.Tag", "rhsDockPanel.Tag", "botDockPanel.Tag"};
const char *const kFloatSize = "qvFloatSize";

QString plainCaption(QString caption)
{
    return caption.remove(QLatin1Char('&')).remove(QStringLiteral("..."));
}

// The tables the maintenance tools work on, in the order "All Tables" runs them.
const char *const kMaintenanceItems[][2] = {
    {"Report Group", "rptgroup.db"}, {"Access Group", "access.DB"}, {"User", "user.db"},       {"Report", "report.db"},
    {"Report Link", "grp-link.db"},  {"Session", "session.DB"},     {"Alias List", "aliasLst.db"},
};

// A splitter whose handles can be taken out of the layout: a collapsed dock
// site shows no splitter. (QSplitter itself decides when its handles show.)
class DockHandle final : public QSplitterHandle
{
public:
    using QSplitterHandle::QSplitterHandle;
    void setCollapsed(bool collapsed)
    {
        m_collapsed = collapsed;
        setEnabled(!collapsed);
        updateGeometry();
        if (splitter())
            splitter()->refresh();
    }
    bool isCollapsed() const { return m_collapsed; }
    QSize sizeHint() const override { return m_collapsed ? QSize(0, 0) : QSplitterHandle::sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        if (!m_collapsed)
            QSplitterHandle::paintEvent(event);
    }

private:
    bool m_collapsed = false;
};

class DockSplitter final : public QSplitter
{
public:
    using QSplitter::QSplitter;

protected:
    QSplitterHandle *createHandle() override { return new DockHandle(orientation(), this); }
};

DockHandle *handleOf(QSplitter *splitter, int index)
{
    return static_cast<DockHandle *>(splitter->handle(index));
}

QIcon buttonIcon(QStyle::StandardPixmap pixmap)
{
    return QApplication::style()->standardIcon(pixmap);
}

} // namespace

TMainForm::TMainForm(SessionContext &session, TBaseData &data, Registry &registry, QWidget *parent)
    : QMainWindow(parent)
    , m_session(session)
    , m_data(data)
    , m_registry(registry)
    , m_placement(std::make_unique<FormPlacement>(registry, QStringLiteral("Main")))
    , m_heartbeat(std::make_unique<SessionHeartbeat>(session, data.SessTimerTbl, Clock::instance()))
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Quorvel"));
    setMinimumSize(150, 164);
    resize(100, 164); // made hidden and narrow; its stored placement comes with FormCreate
    HelpViewer::setHelpContext(this, kMainHelp);
    m_placement->setActive(false); // switched on by the first timer tick

    m_sessionTimer = new ClockTimer(this);
    connect(m_sessionTimer, &ClockTimer::timeout, this, &TMainForm::sessionTimerTimer);

    m_caption = new GradientCaption(windowTitle(), this);
    setMenuWidget(m_caption); // above the button bar, as the window's own caption
    buildMenus();
    buildSites();
    qApp->installEventFilter(this);
}

TMainForm::~TMainForm()
{
    qApp->removeEventFilter(this);
}

QAction *TMainForm::addItem(QMenu *menu, const QString &name, const QString &caption, const QString &hint,
                            int helpContext, std::function<void()> handler)
{
    QAction *action = menu->addAction(caption);
    action->setObjectName(name);
    action->setToolTip(hint.isEmpty() ? plainCaption(caption) : hint);
    action->setData(helpContext);
    connect(action, &QAction::triggered, this, [handler] { handler(); });
    return action;
}

void TMainForm::buildMenus()
{
    auto *speedBar = new QToolBar(QStringLiteral("SpeedBar1"), this);
    speedBar->setObjectName(QStringLiteral("SpeedBar1"));
    speedBar->setMovable(false);
    speedBar->setFloatable(false);
    speedBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    speedBar->setIconSize(QSize(16, 16)); // 24-pixel buttons keep the window small
    addToolBar(Qt::TopToolBarArea, speedBar);

    const auto makeButton = [&](const QString &name, QStyle::StandardPixmap icon, const QString &hint, int helpContext) {
        auto *menu = new QMenu(this);
        menu->setObjectName(name + QStringLiteral("Menu"));
        menu->setToolTipsVisible(true);
        HelpViewer::setHelpContext(menu, helpContext);
        auto *button = new QToolButton(speedBar);
        button->setObjectName(name);
        button->setIcon(buttonIcon(icon));
        button->setText(hint);
        button->setToolTip(hint);
        button->setAutoRaise(true);
        button->setMenu(menu);
        button->setPopupMode(QToolButton::InstantPopup);
        QAction *placed = speedBar->addWidget(button);
        return std::make_pair(menu, placed);
    };

    // Reports
    QMenu *reports = makeButton(QStringLiteral("rptSpeedBtn"), QStyle::SP_FileDialogContentsView, QStringLiteral("Reports"), kReportsHelp).first;
    m_reportCentreItem = addItem(reports, QStringLiteral("ReportCentre"), QStringLiteral("&Report Centre"),
                                 QStringLiteral("View and run reports"), kReportsHelp, [this] { reportView7Click(); });
    reports->addSeparator()->setObjectName(QStringLiteral("ReportsSeparator"));
    addItem(reports, QStringLiteral("ManageAliases"), QStringLiteral("Manage &Aliases"), {}, kReportsHelp,
            [this] { aliasMgmntClick(); });
    addItem(reports, QStringLiteral("PrinterSetup"), QStringLiteral("&Printer Setup"), {}, 0, [this] { printerSetupClick(); });

    // User Details
    QMenu *user = makeButton(QStringLiteral("userSpeedBtn"), QStyle::SP_DirHomeIcon, QStringLiteral("User Details"), kUserHelp).first;
    m_accessCentreItem = addItem(user, QStringLiteral("AccessCentre"), QStringLiteral("&Access Centre"),
                                 QStringLiteral("View users"), kUserHelp, [this] { viewUsersClk(); });
    user->addSeparator()->setObjectName(QStringLiteral("AccessCentreSeparator"));
    addItem(user, QStringLiteral("ChangePassword"), QStringLiteral("Change &Password"), QStringLiteral("Change your password"),
            kUserHelp, [this] { changePasswordClick(); });
    addItem(user, QStringLiteral("WhoAmI"), QStringLiteral("&Who am I?"), QStringLiteral("Who you are (by Quorvel)"), kUserHelp,
            [this] { whoAmIClick(); });

    // Setup / Preferences: the button itself opens the preferences
    auto [setup, setupPlaced] = makeButton(QStringLiteral("setupSpeedBtn"), QStyle::SP_FileDialogDetailedView,
                                           QStringLiteral("Setup / Preferences"), kSetupHelp);
    Q_UNUSED(setupPlaced);
    auto *setupButton = speedButton(QStringLiteral("setupSpeedBtn"));
    setupButton->setPopupMode(QToolButton::MenuButtonPopup);
    connect(setupButton, &QToolButton::clicked, this, &TMainForm::setConstants);
    addItem(setup, QStringLiteral("Preferences"), QStringLiteral("&Preferences"), {}, kSetupHelp, [this] { setConstants(); });
    addItem(setup, QStringLiteral("Dates"), QStringLiteral("&Dates"), {}, kSetupHelp, [this] { reportDefaults7Click(); });
    addItem(setup, QStringLiteral("Headers"), QStringLiteral("&Headers"), {}, kSetupHelp, [this] { setHeaders(); });
    setup->addSeparator()->setObjectName(QStringLiteral("SetupSeparator"));
    addItem(setup, QStringLiteral("DatabaseAliases"), QStringLiteral("Database &Aliases"), {}, kSetupHelp,
            [this] { setDbAliasesClick(); });

    // Tools
    auto [tools, toolsPlaced] = makeButton(QStringLiteral("toolSpeedBtn"), QStyle::SP_DriveHDIcon, QStringLiteral("Tools"), kToolsHelp);
    m_toolsButtonAction = toolsPlaced;
    for (const bool pack : {true, false}) {
        QMenu *sub = tools->addMenu(pack ? QStringLiteral("&Pack Table(s)") : QStringLiteral("&Reindex Table(s)"));
        sub->setObjectName(pack ? QStringLiteral("PackTables") : QStringLiteral("ReindexTables"));
        sub->menuAction()->setObjectName(sub->objectName());
        sub->menuAction()->setToolTip(pack ? QStringLiteral("Pack Quorvel's internal data tables")
                                           : QStringLiteral("Reindex Quorvel's internal data tables"));
        sub->setToolTipsVisible(true);
        HelpViewer::setHelpContext(sub, kToolsHelp);
        for (const auto &item : kMaintenanceItems) {
            const QString caption = QString::fromLatin1(item[0]);
            const QString table = QString::fromLatin1(item[1]);
            addItem(sub, sub->objectName() + QLatin1Char(':') + caption, caption, sub->menuAction()->toolTip(), kToolsHelp,
                    [this, pack, table] { maintenanceClick(pack, table); });
        }
        sub->addSeparator();
        addItem(sub, sub->objectName() + QStringLiteral(":All Tables"), QStringLiteral("All Tables"),
                sub->menuAction()->toolTip(), kToolsHelp, [this, pack] { maintenanceClick(pack, QString()); });
    }

    // Help
    QMenu *help = makeButton(QStringLiteral("helpSpeedBtn"), QStyle::SP_MessageBoxQuestion, QStringLiteral("Help"), kHelpMenuHelp).first;
    addItem(help, QStringLiteral("Contents"), QStringLiteral("&Contents"), QStringLiteral("Display the help contents screen"),
            kHelpMenuHelp, [this] { HelpContents(); });
    addItem(help, QStringLiteral("SearchForHelp"), QStringLiteral("&Search for Help On..."),
            QStringLiteral("Search help file for a topic"), kHelpMenuHelp, [this] { HelpSearch(); });
    addItem(help, QStringLiteral("HowToUseHelp"), QStringLiteral("&How to Use Help"), QStringLiteral("Help on using the help system"),
            kHelpMenuHelp, [this] { HelpHowToUse(); });
    addItem(help, QStringLiteral("Support"), QStringLiteral("Quorvel Support"), {}, kHelpMenuHelp, [this] { supportClick(); });
    addItem(help, QStringLiteral("OnTheWeb"), QStringLiteral("Quorvel on the Web"), {}, kHelpMenuHelp, [this] { onTheWebClick(); });
    addItem(help, QStringLiteral("About"), QStringLiteral("&About..."), QStringLiteral("Show program information"), kHelpMenuHelp,
            [this] { HelpAbout(); });
}

void TMainForm::buildSites()
{
    auto *outer = new DockSplitter(Qt::Horizontal, this);
    outer->setObjectName(QStringLiteral("mainSplitter"));
    outer->setChildrenCollapsible(false);
    outer->setHandleWidth(4);
    auto *middle = new DockSplitter(Qt::Vertical, outer);
    middle->setChildrenCollapsible(false);
    middle->setHandleWidth(4);

    const auto makeSite = [&](int site, const char *name, QSplitter *splitter) {
        auto *panel = new QWidget(splitter);
        panel->setObjectName(QString::fromLatin1(name));
        auto *layout = new QBoxLayout(isSide(site) ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, panel);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(2);
        m_sites[site].panel = panel;
        m_sites[site].splitter = splitter;
    };
    makeSite(0, "lhsDockPanel", outer);
    outer->addWidget(middle);
    makeSite(1, "rhsDockPanel", outer);

    m_runTView = new QTreeWidget(middle);
    m_runTView->setObjectName(QStringLiteral("runTView"));
    m_runTView->setHeaderHidden(true);
    m_runTView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    middle->addWidget(m_runTView);
    makeSite(2, "botDockPanel", middle);

    // The splitter handle beside each site: lhsSplitter, rhsSplitter, botSplitter.
    m_sites[0].handleIndex = 1;
    m_sites[1].handleIndex = 2;
    m_sites[2].handleIndex = 1;
    outer->handle(1)->setObjectName(QStringLiteral("lhsSplitter"));
    outer->handle(2)->setObjectName(QStringLiteral("rhsSplitter"));
    middle->handle(1)->setObjectName(QStringLiteral("botSplitter"));
    outer->setStretchFactor(1, 1);
    middle->setStretchFactor(0, 1);
    setCentralWidget(outer);
    for (int site = 0; site < DockLayout::kSites; ++site)
        collapseSite(site);
}

QAction *TMainForm::action(const QString &objectName) const
{
    return findChild<QAction *>(objectName);
}

QToolButton *TMainForm::speedButton(const QString &objectName) const
{
    return findChild<QToolButton *>(objectName);
}

QMenu *TMainForm::buttonMenu(const QString &buttonName) const
{
    QToolButton *button = speedButton(buttonName);
    return button ? button->menu() : nullptr;
}

void TMainForm::applyRights()
{
    const Rights &r = m_session.rights;
    m_accessCentreItem->setVisible(r.viewUsers);
    action(QStringLiteral("AccessCentreSeparator"))->setVisible(r.viewUsers);
    action(QStringLiteral("ChangePassword"))->setEnabled(m_session.mayChangePassword);
    action(QStringLiteral("SetupSeparator"))->setVisible(r.manageUsers);
    action(QStringLiteral("DatabaseAliases"))->setVisible(r.manageUsers);
    // Without the Tools button the Help button takes its place.
    m_toolsButtonAction->setVisible(r.all());
    m_placement->setBaseKey(m_session.userKey());
}

// --- start-up ---

void TMainForm::FormCreate()
{
    UserCaption::apply(*m_caption, m_session.preferences);
    m_runTView->clear();
    for (const char *name : {"Finished Running", "Running", "Waiting To Start"}) {
        auto *group = new QTreeWidgetItem(m_runTView, QStringList{QString::fromLatin1(name)});
        m_runGroups[size_t(m_runTView->indexOfTopLevelItem(group))] = group;
    }
    refreshRunList();
    m_placement->restore(*this);
    loadDockPlacement();
    m_sessionTimer->start(kFirstTickMs);
    m_ready = true;
}

void TMainForm::loadDockPlacement()
{
    for (int site = 0; site < DockLayout::kSites; ++site) {
        if (const auto word = m_placement->readInteger(QString::fromLatin1(kTagNames[site])))
            m_words[site] = *word;
        if (const auto size = m_placement->readInteger(QString::fromLatin1(kSizeNames[site]))) {
            m_storedSizes[site] = *size;
            if (*size > 1) {
                expandSite(site);
                setSiteSize(site, *size);
            }
        }
    }
}

void TMainForm::saveDockPlacement()
{
    for (int site = 0; site < DockLayout::kSites; ++site) {
        m_placement->writeInteger(QString::fromLatin1(kSizeNames[site]), dockSiteSize(site));
        m_placement->writeInteger(QString::fromLatin1(kTagNames[site]), m_words[site]);
    }
}

void TMainForm::sessionTimerTimer()
{
    if (!m_firstTickDone) {
        m_firstTickDone = true;
        m_sessionTimer->setInterval(kTickMs);
        const DockLayout::Decoded decoded = DockLayout::decode(m_words);
        for (int site = 0; site < DockLayout::kSites; ++site) {
            m_words[site] = decoded.words[site];
            if (m_session.preferences.openReportCentre && site == decoded.reportCentreSite)
                continue;
            const int before = dockSiteSize(site);
            collapseSite(site);
            const int shrunk = before - dockSiteSize(site);
            if (shrunk > 5)
                resize(width() - (isSide(site) ? shrunk : 0), height() - (isSide(site) ? 0 : shrunk));
        }
        if (m_session.preferences.openReportCentre) {
            m_placement->restore(*this); // the window's own placement first, then the centre docks into it
            reportView7Click();
        }
        show();
        m_placement->setActive(true);
        qInfo() << "main window shown";
    }
    heartbeat();
}

void TMainForm::heartbeat()
{
    switch (m_heartbeat->tick()) {
    case SessionHeartbeat::Beat::Waiting:
    case SessionHeartbeat::Beat::Written: return;
    case SessionHeartbeat::Beat::Lost: sessionLost(); return;
    case SessionHeartbeat::Beat::Failed:
        // No tick runs while the message is up, so messages do not pile up.
        m_sessionTimer->stop();
        reportError(*m_heartbeat->error());
        if (!m_closing && !m_terminated)
            m_sessionTimer->start(kTickMs);
        return;
    }
}

void TMainForm::sessionLost()
{
    m_sessionTimer->stop();
    qWarning() << "session" << m_session.sessionNumber << "was removed by another copy; ending";
    PromptService::instance().error(QStringLiteral("Session information cannot be found\n\nYour session will terminate."),
                                    QStringLiteral("Quorvel Session Error"));
    hide();
    m_terminated = true; // no close questions, nothing more written
    if (m_terminate)
        m_terminate();
    else
        QCoreApplication::exit(3);
}

void TMainForm::suspendHeartbeat()
{
    m_sessionTimer->stop();
    m_heartbeat->suspend();
}

void TMainForm::resumeHeartbeat()
{
    if (!m_heartbeat->resume())
        reportError(*m_heartbeat->error());
    m_sessionTimer->start(kTickMs);
}

// --- dock sites ---

int TMainForm::dockSiteSize(int site) const
{
    return isSide(site) ? m_sites[site].panel->width() : m_sites[site].panel->height();
}

bool TMainForm::isSiteCollapsed(int site) const
{
    const Site &s = m_sites[site];
    return handleOf(s.splitter, s.handleIndex)->isCollapsed();
}

void TMainForm::setSiteSize(int site, int size)
{
    Site &s = m_sites[site];
    QList<int> sizes = s.splitter->sizes();
    const int index = s.splitter->indexOf(s.panel);
    const int other = site == 2 ? 0 : 1; // the run list side gives or takes the difference
    const int total = sizes[index] + sizes[other];
    sizes[index] = std::min(size, std::max(1, total - 1));
    sizes[other] = std::max(1, total - sizes[index]);
    s.splitter->setSizes(sizes);
    if (isSide(site))
        s.panel->resize(sizes[index], s.panel->height());
    else
        s.panel->resize(s.panel->width(), sizes[index]);
}

void TMainForm::collapseSite(int site)
{
    Site &s = m_sites[site];
    s.docked.removeAll(nullptr);
    if (s.docked.size() >= 2)
        return;
    if (isSide(site))
        s.panel->setMinimumWidth(1);
    else
        s.panel->setMinimumHeight(1);
    handleOf(s.splitter, s.handleIndex)->setCollapsed(true);
    setSiteSize(site, 1);
}

void TMainForm::expandSite(int site)
{
    Site &s = m_sites[site];
    if (isSide(site))
        s.panel->setMinimumWidth(kDockedMinimum);
    else
        s.panel->setMinimumHeight(kDockedMinimum);
    handleOf(s.splitter, s.handleIndex)->setCollapsed(false);
}

int TMainForm::siteOf(QWidget *window) const
{
    for (int site = 0; site < DockLayout::kSites; ++site) {
        if (m_sites[site].docked.contains(window))
            return site;
    }
    return -1;
}

bool TMainForm::dockCentre(Centre centre, QWidget *window)
{
    const qint32 bit = centre == Centre::ReportCentre ? DockLayout::kReportCentreBit : DockLayout::kAccessCentreBit;
    int site = -1;
    for (int i = 0; i < DockLayout::kSites && site < 0; ++i) {
        if (m_words[i] & bit)
            site = i;
    }
    if (site < 0 || !window)
        return false;
    const QSize floating = window->size();
    window->setProperty(kFloatSize, floating);
    Site &s = m_sites[site];
    s.docked.removeAll(nullptr);
    s.docked.append(window);
    window->setParent(s.panel);
    s.panel->layout()->addWidget(window);
    window->show();
    if (!m_closing) {
        expandSite(site);
        const int grow = isSide(site) ? floating.width() : floating.height();
        resize(width() + (isSide(site) ? grow : 0), height() + (isSide(site) ? 0 : grow));
        setSiteSize(site, std::max(dockSiteSize(site), grow));
    }
    return true;
}

void TMainForm::centreDockChanged(Centre centre, int siteIndex)
{
    const qint32 bit = centre == Centre::ReportCentre ? DockLayout::kReportCentreBit : DockLayout::kAccessCentreBit;
    for (int site = 0; site < DockLayout::kSites; ++site) {
        if (site == siteIndex)
            m_words[site] |= bit;
        else
            m_words[site] &= ~bit;
    }
}

void TMainForm::centreClosed(Centre centre)
{
    const int index = centre == Centre::ReportCentre ? 0 : 1;
    QWidget *window = m_centres[index];
    m_centres[index] = nullptr;
    (centre == Centre::ReportCentre ? m_reportCentreItem : m_accessCentreItem)->setEnabled(true);
    const int site = window ? siteOf(window) : -1;
    if (site >= 0) {
        const int size = isSide(site) ? window->width() : window->height();
        m_sites[site].docked.removeAll(window);
        if (!m_closing) {
            collapseSite(site);
            resize(width() - (isSide(site) ? size : 0), height() - (isSide(site) ? 0 : size));
        }
    }
}

void TMainForm::undockAll()
{
    for (int site = 0; site < DockLayout::kSites; ++site) {
        Site &s = m_sites[site];
        for (const QPointer<QWidget> &window : QList<QPointer<QWidget>>(s.docked)) {
            if (!window)
                continue;
            // Each leaves hidden, as a floating window at its place on the screen, at its floating size.
            const QPoint at = window->mapToGlobal(QPoint(0, 0));
            window->hide();
            window->setParent(nullptr, Qt::Window);
            window->move(at);
            window->resize(window->property(kFloatSize).toSize().isValid() ? window->property(kFloatSize).toSize()
                                                                           : window->size());
        }
        s.docked.clear();
        collapseSite(site);
    }
}

void TMainForm::openCentre(Centre centre, QAction *item)
{
    const int index = centre == Centre::ReportCentre ? 0 : 1;
    if (!m_factories[index]) {
        notAvailable(item->text());
        return;
    }
    item->setEnabled(false);
    try {
        QWidget *window = m_factories[index](*this);
        if (!window) {
            item->setEnabled(true);
            return;
        }
        m_centres[index] = window;
        if (!dockCentre(centre, window))
            window->show();
    } catch (const StoreError &e) {
        reportError(e);
        item->setEnabled(true);
    } catch (const std::exception &e) {
        reportError(QString::fromLocal8Bit(e.what()));
        item->setEnabled(true);
    }
}

void TMainForm::setCentreFactory(Centre centre, CentreFactory factory)
{
    m_factories[centre == Centre::ReportCentre ? 0 : 1] = std::move(factory);
}

// --- run list ---

void TMainForm::refreshRunList()
{
    if (m_closing || !m_runGroups[0])
        return;
    // The report windows fill the groups; with none, "Waiting To Start" is the one selected.
    QTreeWidgetItem *selected = m_runGroups[2];
    for (QTreeWidgetItem *group : m_runGroups) {
        if (group->childCount() > 0) {
            selected = group;
            break;
        }
    }
    m_runTView->expandAll();
    m_runTView->setCurrentItem(selected);
}

QTreeWidgetItem *TMainForm::findRunNode(QWidget *reportWindow) const
{
    QTreeWidgetItem *finished = m_runGroups[0];
    for (int i = 0; finished && i < finished->childCount(); ++i) {
        if (finished->child(i)->data(0, Qt::UserRole).value<QObject *>() == reportWindow)
            return finished->child(i);
    }
    return nullptr;
}

// --- closing ---

bool TMainForm::FormCloseQuery()
{
    if (auto *reports = dynamic_cast<CentreWindow *>(m_centres[0].data()); reports && !reports->closeQuery())
        return false;
    if (auto *access = dynamic_cast<CentreWindow *>(m_centres[1].data()))
        access->mainClosing();
    m_closing = true;
    const QSize runList = m_runTView->size();
    const int barHeight = height() - centralWidget()->height();
    hide();
    undockAll();
    // The stored layout never includes the docked windows' space.
    resize(runList.width() + 4, runList.height() + 2 + barHeight);
    m_placement->save(*this);
    if (m_placement->isActive())
        saveDockPlacement();
    return true;
}

void TMainForm::FormClose()
{
    m_sessionTimer->stop(); // no heartbeat after the row is gone
    if (auto *access = dynamic_cast<CentreWindow *>(m_centres[1].data()))
        access->detachFromMain();
    if (m_session.sessionNumber > 0) {
        TableCursor &sessions = m_data.SessTimerTbl;
        try {
            if (!sessions.isOpen())
                sessions.open();
            if (sessions.locate(QStringLiteral("Validation #"), m_session.sessionNumber))
                sessions.remove();
        } catch (const StoreError &e) {
            reportError(e); // the program still ends
        }
        try {
            sessions.close();
        } catch (const StoreError &) {
        }
    }
    try {
        PrintSession::instance().PECloseEngine(); // only when it was opened
    } catch (const TcrwException &error) {
        qWarning().noquote() << "the print engine did not close:" << error.function << error.code;
    }
    m_session.manageUsersGroups.clear();
    emit sessionClosed();
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    if (m_terminated) {
        event->accept();
        return;
    }
    if (!m_closing && !FormCloseQuery()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

// --- keyboard ---

bool TMainForm::ownsKey(QObject *watched) const
{
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || widget->window() != this)
        return false;
    if (widget != QApplication::focusWidget() && !(widget == this && !QApplication::focusWidget()))
        return false; // a key travels up through the parents: answer it once
    for (const Site &site : m_sites) {
        for (const QPointer<QWidget> &docked : site.docked) {
            if (docked && (docked == widget || docked->isAncestorOf(widget)))
                return false; // a docked centre keeps its own keys
        }
    }
    return true;
}

bool TMainForm::eventFilter(QObject *watched, QEvent *event)
{
    if ((event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) || !ownsKey(watched))
        return QMainWindow::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    if (event->type() == QEvent::KeyPress)
        return !key->text().isEmpty() && key->text().at(0).isPrint(); // typed characters go nowhere
    if (key->modifiers() & Qt::ControlModifier || key->isAutoRepeat())
        return false;
    QString button;
    switch (key->key()) {
    case Qt::Key_R: button = QStringLiteral("rptSpeedBtn"); break;
    case Qt::Key_U: button = QStringLiteral("userSpeedBtn"); break;
    case Qt::Key_S: button = QStringLiteral("setupSpeedBtn"); break;
    case Qt::Key_H: button = QStringLiteral("helpSpeedBtn"); break;
    case Qt::Key_T:
        if (m_toolsButtonAction->isVisible())
            button = QStringLiteral("toolSpeedBtn");
        break;
    default: break;
    }
    if (button.isEmpty())
        return false;
    QToolButton *b = speedButton(button);
    b->menu()->popup(b->mapToGlobal(QPoint(0, b->height())));
    return true;
}

// --- menu handlers ---

void TMainForm::notAvailable(const QString &caption)
{
    const QString name = plainCaption(caption);
    PromptService::instance().information(QStringLiteral("The %1 window is not available in this release.").arg(name), name);
}

void TMainForm::reportView7Click()
{
    openCentre(Centre::ReportCentre, m_reportCentreItem);
}

void TMainForm::viewUsersClk()
{
    openCentre(Centre::AccessCentre, m_accessCentreItem);
}

void TMainForm::aliasMgmntClick()
{
    notAvailable(QStringLiteral("List Alias"));
}

void TMainForm::printerSetupClick()
{
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
    dialog.setWindowTitle(QStringLiteral("Printer Setup"));
    dialog.exec();
}

void TMainForm::changePasswordClick()
{
    // The window opens only on the logged-on user's own row.
    TableCursor users(m_data.ownSession, InternalTables::user());
    try {
        users.open();
        if (!users.locate(QStringLiteral("User Name"), m_session.userName))
            return;
        TPasswordChange change(users, Clock::instance(), this);
        if (auto *caption = change.findChild<GradientCaption *>())
            UserCaption::apply(*caption, m_session.preferences);
        change.exec();
    } catch (const StoreError &e) {
        reportError(e);
    }
}

void TMainForm::whoAmIClick()
{
    TuserInfoF info(m_session, this);
    info.exec();
}

void TMainForm::setConstants()
{
    TusrPrefsF preferences(m_session, m_registry, this);
    preferences.setApplied([this] { UserCaption::apply(*m_caption, m_session.preferences); });
    preferences.exec();
}

void TMainForm::reportDefaults7Click()
{
    TrValuesF constants(m_session, m_registry, this);
    constants.exec();
}

void TMainForm::setHeaders()
{
    ThdrValsF headers(m_session, m_registry, this);
    headers.exec();
}

void TMainForm::setDbAliasesClick()
{
    TdbPwordF aliases(m_session, m_registry, this);
    aliases.exec();
}

void TMainForm::maintenanceClick(bool pack, const QString &)
{
    notAvailable(pack ? QStringLiteral("Pack Tables") : QStringLiteral("Reindex Tables"));
}

void TMainForm::HelpContents()
{
    HelpSystem::instance().showContents();
}

void TMainForm::HelpSearch()
{
    HelpSystem::instance().showSearch(QString());
}

void TMainForm::HelpHowToUse()
{
    HelpSystem::instance().showHelpOnHelp();
}

void TMainForm::supportClick()
{
    HelpSystem::instance().showTopic(10200);
}

void TMainForm::onTheWebClick()
{
    HelpSystem::instance().showTopic(10220);
}

void TMainForm::HelpAbout()
{
    TAboutBox about(m_session, m_data, this);
    about.exec();
}

} // namespace qv

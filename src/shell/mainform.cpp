/*
 * The main window: a caption, a bar of five menu buttons, a run list in the middle of the dock
 * sites, and a timer that drives the session heartbeat. FormCreate fills the run list, restores
 * the stored placement and sites, and starts the timer. The first tick decodes the dock words, can
 * open the Report Centre, shows the window and only then switches the placement on; every later
 * tick writes the heartbeat. Centre windows come from factories and dock into the site their word
 * names, or float. Closing asks the Report Centre first, shrinks the window to its collapsed size
 * and stores it, then deletes the session row and emits sessionClosed.
 */
#include "mainform.h"

#include "aboutbox.h"
#include "docksites.h"
#include "errorreport.h"
#include "passwordchange.h"
#include "printersetup.h"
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
#include <QCloseEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

namespace qv {

namespace {

// Help contexts are kept in each action's data and set on the window and on each button's menu
// through HelpViewer.
constexpr int kMainHelp = 10000;
constexpr int kReportsHelp = 10020;
constexpr int kUserHelp = 10040;
constexpr int kHelpMenuHelp = 10060;
constexpr int kSetupHelp = 10070;
constexpr int kToolsHelp = 10120;
// The first tick comes shortly after FormCreate and does the start-up work; after it the interval
// becomes the heartbeat period, kTickSeconds in milliseconds.
constexpr int kFirstTickMs = 100;
constexpr int kTickMs = SessionHeartbeat::kTickSeconds * 1000;


// Strips every accelerator ampersand and ellipsis, so "&Search for Help On..." becomes "Search for
// Help On", the text used for tooltips and message captions.
QString plainCaption(QString caption)
{
    return caption.remove(QLatin1Char('&')).remove(QStringLiteral("..."));
}

// The tables the maintenance tools work on, in the order "All Tables" runs them.
const char *const kMaintenanceItems[][2] = {
    {"Report Group", "rptgroup.db"}, {"Access Group", "access.DB"}, {"User", "user.db"},       {"Report", "report.db"},
    {"Report Link", "grp-link.db"},  {"Session", "session.DB"},     {"Alias List", "aliasLst.db"},
};

// Icons come from the application's style, so the buttons follow the platform's look rather than
// bundled images.
QIcon buttonIcon(QStyle::StandardPixmap pixmap)
{
    return QApplication::style()->standardIcon(pixmap);
}

} // namespace

// The placement is stored under "Main" and the heartbeat works on the session table with the
// shared clock; the window stays hidden until the first tick.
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

    // The timer is created stopped; FormCreate starts it, and the heartbeat runs only through its
    // ticks.
    m_sessionTimer = new ClockTimer(this);
    connect(m_sessionTimer, &ClockTimer::timeout, this, &TMainForm::sessionTimerTimer);

    m_caption = new GradientCaption(windowTitle(), this);
    setMenuWidget(m_caption); // above the button bar, as the window's own caption
    buildMenus();
    m_runTView = new QTreeWidget;
    m_runTView->setObjectName(QStringLiteral("runTView"));
    m_runTView->setHeaderHidden(true);
    m_runTView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // DockSites builds the splitter around the run list; its root, not the tree, is the central
    // widget.
    m_sites = std::make_unique<DockSites>(*this, m_runTView);
    setCentralWidget(m_sites->rootWidget());
    // Installed on the whole application, so key events for any widget reach eventFilter; ownsKey
    // narrows them to this window. The destructor removes it again.
    qApp->installEventFilter(this);
}

TMainForm::~TMainForm()
{
    qApp->removeEventFilter(this);
}

// The tooltip falls back to the plain caption when no hint is given. The handler is connected with
// this window as context, so the connection ends when the window is destroyed.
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

// Every button, item and separator gets an object name because action() and speedButton() find
// them by name later; applyRights and eventFilter depend on these names staying as they are.
void TMainForm::buildMenus()
{
    auto *speedBar = new QToolBar(QStringLiteral("SpeedBar1"), this);
    speedBar->setObjectName(QStringLiteral("SpeedBar1"));
    speedBar->setMovable(false);
    speedBar->setFloatable(false);
    speedBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    speedBar->setIconSize(QSize(16, 16)); // 24-pixel buttons keep the window small
    // The bar cannot be hidden: no context menu on it, no action that toggles it.
    speedBar->setContextMenuPolicy(Qt::PreventContextMenu);
    speedBar->toggleViewAction()->setEnabled(false);
    speedBar->toggleViewAction()->setVisible(false);
    addToolBar(Qt::TopToolBarArea, speedBar);

    // Returns the button's menu and the toolbar action that holds the button; hiding that action
    // hides the button.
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
        // The button is drawn pressed only while its menu is open, however the
        // menu closes (an item chosen, Escape, a click elsewhere). The menu held
        // the mouse, so the button saw no leave and would keep its raised frame.
        connect(menu, &QMenu::aboutToHide, button, [button] {
            // Deferred to the next pass of the event loop so it runs after the menu has gone. When
            // the cursor is no longer over the button, a synthetic Leave clears its under-mouse
            // state.
            QTimer::singleShot(0, button, [button] {
                button->setDown(false);
                if (button->underMouse() && !button->rect().contains(button->mapFromGlobal(QCursor::pos()))) {
                    button->setAttribute(Qt::WA_UnderMouse, false);
                    QEvent leave(QEvent::Leave);
                    QCoreApplication::sendEvent(button, &leave);
                }
                button->update();
            });
        });
        // addWidget gives back the action that places the button, which is kept for the Tools
        // button only.
        QAction *placed = speedBar->addWidget(button);
        return std::make_pair(menu, placed);
    };

    // Reports
    QMenu *reports = makeButton(QStringLiteral("rptSpeedBtn"), QStyle::SP_FileDialogContentsView, QStringLiteral("Reports"), kReportsHelp).first;
    // The two centre items are kept as members because openCentre disables them while their window
    // is open and centreClosed enables them again.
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
    // MenuButtonPopup splits the Setup button: clicking its face opens the preferences, and its
    // arrow opens the menu.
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
    // Kept so applyRights can hide the Tools button and eventFilter can ignore T while it is
    // hidden.
    m_toolsButtonAction = toolsPlaced;
    // Builds the Pack submenu and then the Reindex submenu from the same table. Item names are the
    // submenu's name, a colon and the caption, for example "PackTables:User". "All Tables" passes
    // an empty table name.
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

// findChild searches all of the form's descendants, menus included, and returns null when nothing
// has that name.
QAction *TMainForm::action(const QString &objectName) const
{
    return findChild<QAction *>(objectName);
}

QToolButton *TMainForm::speedButton(const QString &objectName) const
{
    return findChild<QToolButton *>(objectName);
}

// Null when no button has that name.
QMenu *TMainForm::buttonMenu(const QString &buttonName) const
{
    QToolButton *button = speedButton(buttonName);
    return button ? button->menu() : nullptr;
}

// Works from the session's rights. Access Centre and its separator need viewUsers, Database
// Aliases and its separator need manageUsers, and Change Password follows mayChangePassword. The
// Tools button shows only when r.all() holds.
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
    // From here the placement reads and writes its values under the session's user key.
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
    m_sites->load(*m_placement);
    // A short first interval; the first tick then switches to the heartbeat period.
    m_sessionTimer->start(kFirstTickMs);
    m_ready = true;
}

// The start-up work runs once, guarded by m_firstTickDone. The placement is activated only after
// show(), so the restores and resizes made before that are not stored. The heartbeat also runs on
// this first tick.
void TMainForm::sessionTimerTimer()
{
    if (!m_firstTickDone) {
        m_firstTickDone = true;
        m_sessionTimer->setInterval(kTickMs);
        m_sites->decodeWords(m_session.preferences.openReportCentre);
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

// Waiting and Written need nothing more. Lost ends the program, and Failed reports the store
// error.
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
        // The timer is not restarted once closing or terminated, because FormClose stops it before
        // the session row is deleted.
        if (!m_closing && !m_terminated)
            m_sessionTimer->start(kTickMs);
        return;
    }
}

void TMainForm::sessionLost()
{
    // The timer is stopped before the modal error box, so no tick runs while it is up.
    m_sessionTimer->stop();
    qWarning() << "session" << m_session.sessionNumber << "was removed by another copy; ending";
    PromptService::instance().error(QStringLiteral("Session information cannot be found\n\nYour session will terminate."),
                                    QStringLiteral("Quorvel Session Error"));
    hide();
    m_terminated = true; // no close questions, nothing more written
    // The installed terminate callback takes over when set; otherwise the event loop exits with
    // code 3.
    if (m_terminate)
        m_terminate();
    else
        QCoreApplication::exit(3);
}

void TMainForm::suspendHeartbeat()
{
    // Stopped before the heartbeat is suspended, so no tick reaches a suspended heartbeat.
    m_sessionTimer->stop();
    m_heartbeat->suspend();
}

void TMainForm::resumeHeartbeat()
{
    // The timer restarts even when resuming failed, after the error has been reported.
    if (!m_heartbeat->resume())
        reportError(*m_heartbeat->error());
    m_sessionTimer->start(kTickMs);
}

// --- dock sites ---

bool TMainForm::dockCentre(Centre centre, QWidget *window)
{
    // Returns false when the centre's dock word names no site or the window is null; openCentre
    // then shows the window floating. While closing, docking skips resizing, so the host does not
    // grow.
    const int site = m_sites->siteFor(centre);
    if (site < 0 || !window)
        return false;
    m_sites->dock(site, window, !m_closing);
    return true;
}

void TMainForm::centreDockChanged(Centre centre, int siteIndex)
{
    // A site of -1 takes the centre out of every site's word.
    m_sites->setCentreSite(centre, siteIndex);
}

void TMainForm::centreClosed(Centre centre)
{
    // Index 0 is the Report Centre and 1 the Access Centre, the same slots that openCentre and
    // setCentreFactory use.
    const int index = centre == Centre::ReportCentre ? 0 : 1;
    QWidget *window = m_centres[index];
    m_centres[index] = nullptr;
    (centre == Centre::ReportCentre ? m_reportCentreItem : m_accessCentreItem)->setEnabled(true);
    // While closing, the window leaves without resizing the host, because FormCloseQuery has
    // already fixed the size that is stored.
    m_sites->undock(window, !m_closing);
}

void TMainForm::openCentre(Centre centre, QAction *item)
{
    // With no factory installed, the item shows the not-available message. Otherwise the item is
    // disabled first, so a second click cannot open a second window. A null window or a thrown
    // error enables it again.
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
    // Returns before FormCreate has made the groups, and while the window is closing.
    if (m_closing || !m_runGroups[0])
        return;
    // The report windows fill the groups; with none, "Waiting To Start" is the one selected.
    QTreeWidgetItem *selected = m_runGroups[2];
    // Selects the first group that has children, checking Finished, then Running, then Waiting.
    // With only one report running, Running is selected; with none, the default Waiting stays
    // selected.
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
    // Only the Finished group is searched; a node matches when its UserRole data holds the report
    // window.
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
    // The Report Centre can refuse the close; the Access Centre is only told that the main window
    // is closing.
    if (auto *reports = dynamic_cast<CentreWindow *>(m_centres[0].data()); reports && !reports->closeQuery())
        return false;
    if (auto *access = dynamic_cast<CentreWindow *>(m_centres[1].data()))
        access->mainClosing();
    m_closing = true;
    // Measured before hide() and undockAll(), which change these sizes. barHeight is the caption
    // and button bar above the central widget.
    const QSize runList = m_runTView->size();
    const int barHeight = height() - centralWidget()->height();
    hide();
    m_sites->undockAll();
    // The stored layout never includes the docked windows' space: the client
    // area becomes what the run list and its collapsed sites took, so a window
    // closed and opened again has the same size.
    const QSize client = m_sites->collapsedAround(runList);
    // For example, a run list of 200 by 300 gives the collapsed size around it, plus barHeight in
    // height, as the stored window size.
    resize(client.width(), client.height() + barHeight);
    m_placement->save(*this);
    // The sites are saved only once the first tick has activated the placement, so a close before
    // that leaves the stored words and sizes as they were.
    if (m_placement->isActive())
        m_sites->save(*m_placement);
    return true;
}

void TMainForm::FormClose()
{
    // Stopped first, so no heartbeat writes the row after it has been deleted.
    m_sessionTimer->stop(); // no heartbeat after the row is gone
    if (auto *access = dynamic_cast<CentreWindow *>(m_centres[1].data()))
        access->detachFromMain();
    // The session row is found by its Validation # and deleted. A failure is reported and closing
    // the table is attempted anyway; errors from close are dropped.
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
        // A failure to close the print engine is only logged, so the close goes on.
        PrintSession::instance().PECloseEngine(); // only when it was opened
    } catch (const TcrwException &error) {
        qWarning().noquote() << "the print engine did not close:" << error.function << error.code;
    }
    m_session.manageUsersGroups.clear();
    // Emitted last, after the row is gone and the session's group list has been cleared.
    emit sessionClosed();
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    // After a lost session the window closes with no questions and nothing more written.
    if (m_terminated) {
        event->accept();
        return;
    }
    // A close that FormCloseQuery has already accepted (m_closing) is not asked again; FormClose
    // runs on every accepted close.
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
    // Only widgets in this window count. The application filter sees a key again at each parent it
    // travels to, so only the focus widget answers, or the form itself when nothing has focus.
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || widget->window() != this)
        return false;
    if (widget != QApplication::focusWidget() && !(widget == this && !QApplication::focusWidget()))
        return false; // a key travels up through the parents: answer it once
    // Widgets inside a docked centre keep their keys, so typing there opens no menus.
    return !m_sites->isDocked(widget); // a docked centre keeps its own keys
}

bool TMainForm::eventFilter(QObject *watched, QEvent *event)
{
    if ((event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) || !ownsKey(watched))
        return QMainWindow::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    // Presses of printable characters are swallowed; the menu opens on the release. Pressing and
    // releasing "r" opens the Reports menu, and Shift makes no difference because key() is the
    // same.
    if (event->type() == QEvent::KeyPress)
        return !key->text().isEmpty() && key->text().at(0).isPrint(); // typed characters go nowhere
    // Ctrl combinations and auto-repeated releases are left alone, so holding a letter down opens
    // its menu only once.
    if (key->modifiers() & Qt::ControlModifier || key->isAutoRepeat())
        return false;
    QString button;
    switch (key->key()) {
    case Qt::Key_R: button = QStringLiteral("rptSpeedBtn"); break;
    case Qt::Key_U: button = QStringLiteral("userSpeedBtn"); break;
    case Qt::Key_S: button = QStringLiteral("setupSpeedBtn"); break;
    case Qt::Key_H: button = QStringLiteral("helpSpeedBtn"); break;
    // T does nothing while the Tools button is hidden by applyRights.
    case Qt::Key_T:
        if (m_toolsButtonAction->isVisible())
            button = QStringLiteral("toolSpeedBtn");
        break;
    default: break;
    }
    if (button.isEmpty())
        return false;
    QToolButton *b = speedButton(button);
    // The menu opens just below the button's bottom-left corner, as if the button had been
    // clicked.
    b->menu()->popup(b->mapToGlobal(QPoint(0, b->height())));
    return true;
}

// --- menu handlers ---

void TMainForm::notAvailable(const QString &caption)
{
    // For example, "&Report Centre" with no factory gives "The Report Centre window is not
    // available in this release." captioned "Report Centre".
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
    // The chosen name is kept only on OK and is offered again the next time the dialog opens.
    TprinterSetupF dialog(PrinterList::installed(), m_printerName, this);
    if (dialog.exec() == QDialog::Accepted)
        m_printerName = dialog.printerName();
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
        // The dialog's caption takes the same user colours as the main window's caption, when it
        // has one.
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
    // Each time preferences are applied, the main caption is styled again with the new values.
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
    // Every table in both submenus ends in the not-available message, titled "Pack Tables" or
    // "Reindex Tables".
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
    // Support and the web item are both shown as help topics through the same help system as the
    // contents.
    HelpSystem::instance().showTopic(10200);
}

void TMainForm::onTheWebClick()
{
    HelpSystem::instance().showTopic(10220);
}

void TMainForm::HelpAbout()
{
    // The about box gets the session and the data modules.
    TAboutBox about(m_session, m_data, this);
    about.exec();
}

} // namespace qv

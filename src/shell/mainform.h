#pragma once

#include "windowhost/mainformhost.h"

#include <QMainWindow>
#include <QPointer>

#include <array>
#include <functional>
#include <memory>

QT_BEGIN_NAMESPACE
class QAction;
class QMenu;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
QT_END_NAMESPACE

namespace qv {

class ClockTimer;
class DockSites;
class GradientCaption;
class FormPlacement;
class Registry;
class SessionContext;
class SessionHeartbeat;
class TBaseData;

//! The main window: a bar of five drop-down menus above the run list, with
//! three dock sites (left, right, bottom) for the Report Centre and the
//! Access Centre. Menus follow the rights of the session context.
class TMainForm : public QMainWindow, public MainFormHost
{
    Q_OBJECT
public:
    //! Opens a centre window (made by the window's own module); null when it cannot.
    using CentreFactory = std::function<QWidget *(MainFormHost &host)>;

    TMainForm(SessionContext &session, TBaseData &data, Registry &registry, QWidget *parent = nullptr);
    ~TMainForm() override;

    // Start-up, in this order: rights to the menus after logon, FormCreate, then the timer's first tick.
    void applyRights();
    void FormCreate();
    void sessionTimerTimer();
    bool isReady() const { return m_ready; }

    //! For the table maintenance tools: no heartbeat while they hold the tables.
    void suspendHeartbeat();
    void resumeHeartbeat();
    //! What ends the program when the session row is gone (replaceable in tests).
    void setTerminate(std::function<void()> terminate) { m_terminate = std::move(terminate); }

    void setCentreFactory(Centre centre, CentreFactory factory);

    // Closing: FormCloseQuery may refuse; FormClose deletes the session row.
    bool FormCloseQuery();
    void FormClose();

    // MainFormHost
    const SessionContext &session() const override { return m_session; }
    bool dockCentre(Centre centre, QWidget *window) override;
    void centreDockChanged(Centre centre, int siteIndex) override;
    void centreClosed(Centre centre) override;
    bool isClosing() const override { return m_closing; }
    void refreshRunList() override;
    QTreeWidgetItem *findRunNode(QWidget *reportWindow) const override;

    // For tests and the windows of later releases.
    QAction *action(const QString &objectName) const;
    QToolButton *speedButton(const QString &objectName) const;
    QMenu *buttonMenu(const QString &buttonName) const;
    const DockSites &dockSites() const { return *m_sites; }
    ClockTimer *sessionTimer() const { return m_sessionTimer; }
    QTreeWidget *runTView() const { return m_runTView; }
    GradientCaption *caption() const { return m_caption; }
    FormPlacement &mainFormStorage() { return *m_placement; }

    //! The button bar is part of the window, not something a user can hide:
    //! no menu of bars and docks on a right click.
    QMenu *createPopupMenu() override { return nullptr; }

    // Menu handlers.
    void reportView7Click();
    void viewUsersClk();
    void aliasMgmntClick();
    void printerSetupClick();
    void changePasswordClick();
    void whoAmIClick();
    void setConstants();
    void reportDefaults7Click();
    void setHeaders();
    void setDbAliasesClick();
    void maintenanceClick(bool pack, const QString &table);
    void HelpContents();
    void HelpSearch();
    void HelpHowToUse();
    void supportClick();
    void onTheWebClick();
    void HelpAbout();

signals:
    //! The closing sequence is over: the program ends (other windows, such as
    //! the help viewer, do not keep it running).
    void sessionClosed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildMenus();
    void heartbeat();
    void sessionLost();
    QAction *addItem(QMenu *menu, const QString &name, const QString &caption, const QString &hint, int helpContext,
                     std::function<void()> handler);
    void notAvailable(const QString &caption);
    void openCentre(Centre centre, QAction *item);
    bool ownsKey(QObject *watched) const;

    SessionContext &m_session;
    TBaseData &m_data;
    Registry &m_registry;
    std::unique_ptr<FormPlacement> m_placement;
    std::unique_ptr<SessionHeartbeat> m_heartbeat;
    ClockTimer *m_sessionTimer = nullptr;
    GradientCaption *m_caption = nullptr;
    QTreeWidget *m_runTView = nullptr;
    std::array<QTreeWidgetItem *, 3> m_runGroups{};
    std::unique_ptr<DockSites> m_sites;
    std::array<CentreFactory, 2> m_factories;
    std::array<QPointer<QWidget>, 2> m_centres;
    QAction *m_reportCentreItem = nullptr;
    QAction *m_accessCentreItem = nullptr;
    QAction *m_toolsButtonAction = nullptr;
    bool m_closing = false;
    bool m_ready = false;
    bool m_firstTickDone = false;
    bool m_terminated = false;
    std::function<void()> m_terminate;
    QString m_printerName; //!< chosen in Printer Setup; the system's default until then
};

} // namespace qv

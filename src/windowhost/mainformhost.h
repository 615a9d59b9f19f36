#pragma once

#include <QtGlobal>

QT_BEGIN_NAMESPACE
class QTreeWidgetItem;
class QWidget;
QT_END_NAMESPACE

namespace qv {

class SessionContext;

//! The two dockable centres.
enum class Centre { ReportCentre, AccessCentre };

//! What a centre window answers when the main window closes.
class CentreWindow
{
public:
    virtual ~CentreWindow();
    //! May the program close? The Report Centre asks its open run options windows.
    virtual bool closeQuery() = 0;
    //! The main window is closing: save the placement and end tree work; never refuses.
    virtual void mainClosing() = 0;
    //! Stop telling the main window about closing.
    virtual void detachFromMain() = 0;
};

//! What the main window offers the windows it opens: the Report Centre and the
//! Access Centre dock into its sites and tell it when they close; report
//! windows refresh its run list. Declared here, below every window layer, so
//! that they depend on this and not on the main window itself.
class MainFormHost
{
public:
    virtual ~MainFormHost();

    virtual const SessionContext &session() const = 0;

    //! Docks \a window into the first site whose stored word carries its bit;
    //! false when no site does (the window then floats).
    virtual bool dockCentre(Centre centre, QWidget *window) = 0;
    //! A centre moved into the site \a siteIndex (0 left, 1 right, 2 bottom), or
    //! out of every site when -1: the dock words follow.
    virtual void centreDockChanged(Centre centre, int siteIndex) = 0;
    //! A centre closed: its menu item is enabled again.
    virtual void centreClosed(Centre centre) = 0;

    //! Set once closing has begun: dock changes then change no sizes and report
    //! windows do not refresh the run list.
    virtual bool isClosing() const = 0;

    virtual void refreshRunList() = 0;
    //! The run list's node of a finished run's window, or null.
    virtual QTreeWidgetItem *findRunNode(QWidget *reportWindow) const = 0;
};

} // namespace qv

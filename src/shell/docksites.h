#pragma once

#include "docklayout.h"
#include "windowhost/mainformhost.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <array>

QT_BEGIN_NAMESPACE
class QSplitter;
QT_END_NAMESPACE

namespace qv {

class FormPlacement;

//! The main window's three dock sites (0 left, 1 right, 2 bottom) around its
//! run list: the panels and the splitters between them, the windows docked in
//! each, the sites' sizes and dock words, and how these are kept with the
//! window's placement. A collapsed site is one pixel wide (or high) and shows
//! no splitter handle. Docking a window opens its site and grows the host
//! window by the window's size; undocking gives the space back.
class DockSites
{
public:
    //! Lays the sites out around \a centre, all collapsed, in a splitter that
    //! \a host owns (the main window makes it its central widget).
    DockSites(QWidget &host, QWidget *centre);

    QWidget *rootWidget() const;
    QWidget *panel(int site) const { return m_sites[size_t(site)].panel; }
    //! The left and right sites are sized by their width, the bottom one by its height.
    static bool isSide(int site) { return site != DockLayout::kBottomSite; }

    int size(int site) const;
    bool isCollapsed(int site) const;
    //! Collapses the site unless two or more windows are docked in it.
    void collapse(int site);
    //! Shows the site's handle; a site with a window is at least 24 pixels.
    void expand(int site);
    //! The space comes from, or goes to, the run list's side of the splitter.
    void setSize(int site, int size);

    qint32 word(int site) const { return m_words[size_t(site)]; }
    //! The first site whose word carries the centre's bit, or -1.
    int siteFor(Centre centre) const;
    //! The centre moved into \a site, or out of every site when -1.
    void setCentreSite(Centre centre, int site);
    //! What the first tick does: the stored words are decoded, and every site
    //! collapses (the host shrinking by more than 5 pixels of space given up)
    //! but the Report Centre's site when \a reportCentreOpens.
    void decodeWords(bool reportCentreOpens);

    //! Docks \a window into \a site, keeping its floating size for undockAll().
    //! With \a resize the site opens and the host grows by the window's size.
    void dock(int site, QWidget *window, bool resize);
    //! \a window closed: it leaves its site. With \a resize the site collapses
    //! and the host shrinks by the window's size.
    void undock(QWidget *window, bool resize);
    //! Every docked window leaves, hidden, as a floating window at its place
    //! on the screen and at its floating size; every site collapses.
    void undockAll();
    //! The site \a window is docked in, or -1.
    int siteOf(const QWidget *window) const;
    //! Whether \a widget is a docked window or inside one.
    bool isDocked(const QWidget *widget) const;

    //! The sites' area around a centre of \a centre with every site collapsed
    //! (as undockAll() leaves them): one pixel for each site, no handles.
    static QSize collapsedAround(const QSize &centre);

    //! Reads the stored words and sizes ("lhsDockPanel.Tag", ".Width" ...); a
    //! stored size above 1 opens its site at that size.
    void load(const FormPlacement &placement);
    void save(FormPlacement &placement) const;

private:
    struct Site
    {
        QWidget *panel = nullptr;
        int handleIndex = 0; //!< the splitter handle beside it
        QSplitter *splitter = nullptr;
        QList<QPointer<QWidget>> docked;
    };

    void resizeHost(int site, int change);

    QWidget &m_host;
    QSplitter *m_root = nullptr;
    std::array<Site, DockLayout::kSites> m_sites;
    DockLayout::Words m_words{1, 1, 0}; //!< as the window is designed: invalid, so a first run docks nothing
};

} // namespace qv

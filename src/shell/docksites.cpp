/*
 * Builds the main window's three dock sites around a centre widget and moves tool windows in and
 * out of them. A horizontal splitter holds the left panel, then a vertical splitter with the
 * centre above the bottom panel, then the right panel. Each site records its panel, its splitter,
 * the handle beside it and its docked windows. A collapsed site is 1 pixel wide or high with its
 * handle hidden, and docking or undocking with resize grows or shrinks the host window so the
 * centre keeps its size. The layout words and site sizes are loaded and saved through
 * FormPlacement.
 */
#include "docksites.h"

#include "platform/formplacement.h"

#include <QBoxLayout>
#include <QSplitter>

namespace qv {

namespace {

constexpr int kDockedMinimum = 24;
// The extent of a collapsed site; collapsedAround adds it once for each side site and once for the
// bottom site.
constexpr int kCollapsedSize = 1;

const char *const kSizeNames[DockLayout::kSites] = {"lhsDockPanel.Width", "rhsDockPanel.Width", "botDockPanel.Height"};
const char *const kTagNames[DockLayout::kSites] = {"lhsDockPanel.Tag", "rhsDockPanel.Tag", "botDockPanel.Tag"};
const char *const kFloatSize = "qvFloatSize";

// A splitter whose handles can be taken out of the layout: a collapsed dock
// site shows no splitter. (QSplitter itself decides when its handles show.)
class DockHandle final : public QSplitterHandle
{
public:
    using QSplitterHandle::QSplitterHandle;
    // A collapsed handle has a zero size hint, draws nothing and is disabled so it cannot be
    // dragged. refresh makes the splitter lay itself out again with the new hint.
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
    // Every handle of these splitters is a DockHandle, which the static_cast in handleOf depends
    // on.
    QSplitterHandle *createHandle() override { return new DockHandle(orientation(), this); }
};

DockHandle *handleOf(QSplitter *splitter, int index)
{
    return static_cast<DockHandle *>(splitter->handle(index));
}

qint32 bitOf(Centre centre)
{
    return centre == Centre::ReportCentre ? DockLayout::kReportCentreBit : DockLayout::kAccessCentreBit;
}

} // namespace

DockSites::DockSites(QWidget &host, QWidget *centre)
    : m_host(host)
{
    auto *outer = new DockSplitter(Qt::Horizontal, &host);
    outer->setObjectName(QStringLiteral("mainSplitter"));
    outer->setChildrenCollapsible(false);
    outer->setHandleWidth(4);
    auto *middle = new DockSplitter(Qt::Vertical, outer);
    middle->setChildrenCollapsible(false);
    middle->setHandleWidth(4);
    m_root = outer;

    const auto makeSite = [&](int site, const char *name, QSplitter *splitter) {
        auto *panel = new QWidget(splitter);
        panel->setObjectName(QString::fromLatin1(name));
        auto *layout = new QBoxLayout(isSide(site) ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, panel);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(2);
        m_sites[size_t(site)].panel = panel;
        m_sites[size_t(site)].splitter = splitter;
    };
    makeSite(0, "lhsDockPanel", outer);
    outer->addWidget(middle);
    makeSite(1, "rhsDockPanel", outer);
    middle->addWidget(centre);
    makeSite(2, "botDockPanel", middle);

    // The splitter handle beside each site: lhsSplitter, rhsSplitter, botSplitter.
    m_sites[0].handleIndex = 1;
    m_sites[1].handleIndex = 2;
    m_sites[2].handleIndex = 1;
    // A splitter's handle i sits before child i. The outer children are left (0), middle (1) and
    // right (2), so handle 1 is beside the left panel and handle 2 beside the right. In the middle
    // splitter the bottom panel is child 1.
    outer->handle(1)->setObjectName(QStringLiteral("lhsSplitter"));
    outer->handle(2)->setObjectName(QStringLiteral("rhsSplitter"));
    middle->handle(1)->setObjectName(QStringLiteral("botSplitter"));
    // Only the middle splitter and the centre stretch, so resizing the window changes the centre
    // rather than the dock sites.
    outer->setStretchFactor(1, 1);
    middle->setStretchFactor(0, 1);
    // Every site starts collapsed until load or dock expands it.
    for (int site = 0; site < DockLayout::kSites; ++site)
        collapse(site);
}

QWidget *DockSites::rootWidget() const
{
    return m_root;
}

int DockSites::size(int site) const
{
    const QWidget *panel = m_sites[size_t(site)].panel;
    return isSide(site) ? panel->width() : panel->height();
}

bool DockSites::isCollapsed(int site) const
{
    const Site &s = m_sites[size_t(site)];
    return handleOf(s.splitter, s.handleIndex)->isCollapsed();
}

void DockSites::setSize(int site, int size)
{
    Site &s = m_sites[size_t(site)];
    QList<int> sizes = s.splitter->sizes();
    const int index = s.splitter->indexOf(s.panel);
    // The other pane is the middle splitter for side sites and the centre for the bottom site, and
    // the pair's total stays fixed. Left 200 and middle 800 with a request of 50 give 50 and 950;
    // a request of 5000 gives 999 and 1.
    const int other = site == DockLayout::kBottomSite ? 0 : 1; // the run list side gives or takes the difference
    const int total = sizes[index] + sizes[other];
    sizes[index] = std::min(size, std::max(1, total - 1));
    sizes[other] = std::max(1, total - sizes[index]);
    s.splitter->setSizes(sizes);
    // size() reads the panel's geometry, so the panel is resized here as well as through setSizes.
    if (isSide(site))
        s.panel->resize(sizes[index], s.panel->height());
    else
        s.panel->resize(s.panel->width(), sizes[index]);
}

void DockSites::collapse(int site)
{
    Site &s = m_sites[size_t(site)];
    // Pointers to deleted windows are dropped first; a site that still has two or more live
    // windows stays open.
    s.docked.removeAll(nullptr);
    if (s.docked.size() >= 2)
        return;
    if (isSide(site))
        s.panel->setMinimumWidth(kCollapsedSize);
    else
        s.panel->setMinimumHeight(kCollapsedSize);
    handleOf(s.splitter, s.handleIndex)->setCollapsed(true);
    // The space freed goes to the neighbouring pane through setSize.
    setSize(site, kCollapsedSize);
}

void DockSites::expand(int site)
{
    Site &s = m_sites[size_t(site)];
    if (isSide(site))
        s.panel->setMinimumWidth(kDockedMinimum);
    else
        s.panel->setMinimumHeight(kDockedMinimum);
    handleOf(s.splitter, s.handleIndex)->setCollapsed(false);
}

void DockSites::resizeHost(int site, int change)
{
    m_host.resize(m_host.width() + (isSide(site) ? change : 0), m_host.height() + (isSide(site) ? 0 : change));
}

int DockSites::siteFor(Centre centre) const
{
    for (int site = 0; site < DockLayout::kSites; ++site) {
        if (m_words[size_t(site)] & bitOf(centre))
            return site;
    }
    return -1;
}

void DockSites::setCentreSite(Centre centre, int siteIndex)
{
    // Sets the centre's bit on siteIndex and clears it on every other site, so -1 clears it
    // everywhere.
    for (int site = 0; site < DockLayout::kSites; ++site) {
        if (site == siteIndex)
            m_words[size_t(site)] |= bitOf(centre);
        else
            m_words[size_t(site)] &= ~bitOf(centre);
    }
}

void DockSites::decodeWords(bool reportCentreOpens)
{
    const DockLayout::Decoded decoded = DockLayout::decode(m_words);
    for (int site = 0; site < DockLayout::kSites; ++site) {
        m_words[size_t(site)] = decoded.words[size_t(site)];
        // The Report Centre's site is left open when reportCentreOpens is set, instead of being
        // collapsed.
        if (reportCentreOpens && site == decoded.reportCentreSite)
            continue;
        const int before = size(site);
        collapse(site);
        // Only shrinkage of more than 5 pixels changes the host: a left site 200 wide collapses to
        // 1, so the host loses 199 pixels of width.
        const int shrunk = before - size(site);
        if (shrunk > 5)
            resizeHost(site, -shrunk);
    }
}

void DockSites::dock(int site, QWidget *window, bool resize)
{
    const QSize floating = window->size();
    // The floating size is stored on the window so undockAll can restore it.
    window->setProperty(kFloatSize, floating);
    Site &s = m_sites[size_t(site)];
    s.docked.removeAll(nullptr);
    s.docked.append(window);
    window->setParent(s.panel);
    s.panel->layout()->addWidget(window);
    window->show();
    if (resize) {
        expand(site);
        // The host grows by the window's floating width or height, and the site becomes at least
        // that large.
        const int grow = isSide(site) ? floating.width() : floating.height();
        resizeHost(site, grow);
        setSize(site, std::max(size(site), grow));
    }
}

void DockSites::undock(QWidget *window, bool resize)
{
    const int site = window ? siteOf(window) : -1;
    if (site < 0)
        return;
    // Measured before removal, so the host shrinks by the window's own extent.
    const int extent = isSide(site) ? window->width() : window->height();
    m_sites[size_t(site)].docked.removeAll(window);
    if (resize) {
        collapse(site);
        resizeHost(site, -extent);
    }
}

void DockSites::undockAll()
{
    for (int site = 0; site < DockLayout::kSites; ++site) {
        Site &s = m_sites[size_t(site)];
        for (const QPointer<QWidget> &window : QList<QPointer<QWidget>>(s.docked)) {
            if (!window)
                continue;
            // The screen position is taken before reparenting, so the window floats where it was
            // shown.
            const QPoint at = window->mapToGlobal(QPoint(0, 0));
            window->hide();
            window->setParent(nullptr, Qt::Window);
            window->move(at);
            const QSize floating = window->property(kFloatSize).toSize();
            // Without a valid stored floating size, the window keeps its current size.
            window->resize(floating.isValid() ? floating : window->size());
        }
        s.docked.clear();
        collapse(site);
    }
}

QSize DockSites::collapsedAround(const QSize &centre)
{
    // Example: an 800x600 centre gives 802x601, one pixel for each side site and one for the
    // bottom.
    return centre + QSize(2 * kCollapsedSize, kCollapsedSize);
}

int DockSites::siteOf(const QWidget *window) const
{
    for (int site = 0; site < DockLayout::kSites; ++site) {
        for (const QPointer<QWidget> &docked : m_sites[size_t(site)].docked) {
            if (docked && docked == window)
                return site;
        }
    }
    return -1;
}

bool DockSites::isDocked(const QWidget *widget) const
{
    for (const Site &site : m_sites) {
        for (const QPointer<QWidget> &docked : site.docked) {
            if (docked && (docked == widget || docked->isAncestorOf(widget)))
                return true;
        }
    }
    return false;
}

void DockSites::load(const FormPlacement &placement)
{
    for (int site = 0; site < DockLayout::kSites; ++site) {
        // Words are taken as stored and are not checked here; decodeWords checks them through
        // DockLayout::decode.
        if (const auto word = placement.readInteger(QString::fromLatin1(kTagNames[site])))
            m_words[size_t(site)] = *word;
        // A stored size of 1 or less means collapsed, so the site stays as the constructor left
        // it.
        if (const auto stored = placement.readInteger(QString::fromLatin1(kSizeNames[site])); stored && *stored > 1) {
            expand(site);
            setSize(site, *stored);
        }
    }
}

void DockSites::save(FormPlacement &placement) const
{
    for (int site = 0; site < DockLayout::kSites; ++site) {
        // Writes the current extent, so a collapsed site saves 1, which load treats as collapsed.
        placement.writeInteger(QString::fromLatin1(kSizeNames[site]), size(site));
        placement.writeInteger(QString::fromLatin1(kTagNames[site]), m_words[size_t(site)]);
    }
}

} // namespace qv

/*
 * Builds the Report Centre window. A TreportViewTree over the TrptFormData tables drives a
 * TreeViewWidget that fills the window, and a FormPlacement below the user's key keeps its
 * geometry. Double clicks go to the tree; closing saves the placement and tells the host once.
 * reportCentreFactory wraps construction for the main window and captures the session, store and
 * registry by reference, so they must outlive every window it makes.
 */
#include "reports/reportcentre.h"

#include "access/treeviewwidget.h"
#include "platform/formplacement.h"
#include "platform/helpviewer.h"
#include "reports/reportviewtree.h"
#include "session/sessioncontext.h"
#include "store/datamodules.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QVBoxLayout>

namespace qv {

TReportCentreF::TReportCentreF(MainFormHost *host, SessionContext &session, StoreSession &store, Registry &registry,
                               QWidget *parent)
    : QWidget(parent, Qt::Window),
      m_host(host),
      m_data(std::make_unique<TrptFormData>(store)),
      m_placement(std::make_unique<FormPlacement>(registry, QStringLiteral("ReportView"), session.userKey()))
{
    setObjectName(QStringLiteral("TReportCentreF"));
    setWindowTitle(QStringLiteral("Report Centre"));
    // The window deletes itself when closed, so the destructor runs after closeEvent.
    setAttribute(Qt::WA_DeleteOnClose);
    HelpViewer::setHelpContext(this, 20000);

    // The tree is configured and built before the view is given it.
    m_tree = std::make_unique<TreportViewTree>(session, store, *m_data, registry);
    m_tree->setDialogParent(this);
    m_tree->setMenuItems(TreportViewTree::menuItemsA());
    m_tree->build();

    m_view = new TreeViewWidget(this);
    m_view->setObjectName(QStringLiteral("rReportTree"));
    m_view->setTree(m_tree.get());
    m_tree->setIconProvider([](int number) { return TreportViewTree::iconFor(number); });
    // Long descriptions scroll sideways rather than being cut short.
    m_view->header()->setStretchLastSection(false);
    m_view->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    connect(m_view, &TreeViewWidget::nodeDoubleClicked, this,
            [this](const QModelIndex &node) { m_tree->doubleClick(node); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    resize(320, 480);
    m_placement->restore(*this);
}

TReportCentreF::~TReportCentreF()
{
    // The view's model is cleared before the tree is released, so the view never refers to a
    // released tree.
    if (m_view)
        m_view->setModel(nullptr);
    m_tree->release();
}

void TReportCentreF::mainClosing()
{
    m_placement->save(*this);
}

void TReportCentreF::closeEvent(QCloseEvent *event)
{
    m_placement->save(*this);
    if (MainFormHost *host = m_host) {
        // m_host is cleared before the call, so a second close, or a close after detachFromMain,
        // reports nothing.
        m_host = nullptr;
        host->centreClosed(Centre::ReportCentre);
    }
    event->accept();
}

std::function<QWidget *(MainFormHost &host)> reportCentreFactory(SessionContext &session, StoreSession &store,
                                                                Registry &registry)
{
    return [&session, &store, &registry](MainFormHost &host) -> QWidget * {
        return new TReportCentreF(&host, session, store, registry);
    };
}

} // namespace qv

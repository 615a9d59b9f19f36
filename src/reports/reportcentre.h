#pragma once

#include "windowhost/mainformhost.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace qv {

class FormPlacement;
class Registry;
class StoreSession;
class TreeViewWidget;
class TreportViewTree;
class TrptFormData;

//! The Report Centre: the reports tree with its pop-up menu, filling the
//! window. Opened from the main window's Reports menu; tells the main window
//! when it closes and saves its placement ("ReportView") when the main window does.
class TReportCentreF : public QWidget, public CentreWindow
{
    Q_OBJECT
public:
    //! The report tables are opened on \a store; the placement is kept below
    //! the user's key in \a registry. \a host may be null (a window on its own).
    TReportCentreF(MainFormHost *host, SessionContext &session, StoreSession &store, Registry &registry,
                   QWidget *parent = nullptr);
    ~TReportCentreF() override;

    TreportViewTree *reportTree() const { return m_tree.get(); }
    TreeViewWidget *reportTreeView() const { return m_view; }
    FormPlacement &placement() { return *m_placement; }

    // CentreWindow
    bool closeQuery() override { return true; }
    void mainClosing() override;
    void detachFromMain() override { m_host = nullptr; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    MainFormHost *m_host;
    std::unique_ptr<TrptFormData> m_data;
    std::unique_ptr<TreportViewTree> m_tree;
    std::unique_ptr<FormPlacement> m_placement;
    TreeViewWidget *m_view;
};

//! What the main window calls to open the Report Centre: a window over the
//! program's store session, its placement in the logged-on user's key.
std::function<QWidget *(MainFormHost &host)> reportCentreFactory(SessionContext &session, StoreSession &store,
                                                                Registry &registry);

} // namespace qv

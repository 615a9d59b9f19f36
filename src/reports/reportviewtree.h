#pragma once

#include "access/mytreeview.h"
#include "catalogue/catalogue.h"

#include <QPointer>
#include <QVariant>

#include <functional>

QT_BEGIN_NAMESPACE
class QWidget;
QT_END_NAMESPACE

namespace qv {

class ReportDialogRules;
class ReportGroupRules;
class Registry;
class StoreSession;
class TrptFormData;

//! The reports tree: report groups and their reports, from which reports are
//! added, edited, initialized, prepared and run. The windows it opens come in
//! through replaceable functions, so the commands run without a screen in tests.
class TreportViewTree : public myTTreeView
{
    Q_OBJECT
public:
    //! The icon numbers of the reports tree.
    static constexpr TreeIcons reportIcons{0, 10, 14, 6, 8};

    //! Opens the report dialog on \a rules; true when it ended with OK (the row written).
    using ReportWindow = std::function<bool(ReportDialogRules &rules)>;
    //! Opens the report group window on \a rules (add, or edit of the group
    //! cursor's row); true when it ended with OK (the row written).
    using GroupWindow = std::function<bool(ReportGroupRules &rules)>;

    //! The tables are \a data's, opened on \a store; the report dialog remembers
    //! its position below the user's key in \a registry. Editable when the user
    //! may manage reports.
    TreportViewTree(SessionContext &session, StoreSession &store, TrptFormData &data, Registry &registry,
                    QObject *parent = nullptr);
    ~TreportViewTree() override;

    //! The pop-up menu the Report Centre gives its reports tree.
    static QVector<TreeMenuItem> menuItemsA();

    void setReportWindow(ReportWindow window) { m_reportWindow = std::move(window); }
    void setGroupWindow(GroupWindow window) { m_groupWindow = std::move(window); }
    void setRunOptionsOpener(catalogue::RunOptionsOpener *opener) { m_opener = opener; }
    //! The window the dialogs belong to.
    void setDialogParent(QWidget *parent) { m_dialogParent = parent; }

    void preparePopup() override;
    //! Double click on a node: the menu's state, then Run Report when it is enabled.
    void doubleClick(const QModelIndex &node);

    //! What the last prepared report came to (for the window and tests).
    catalogue::PrepareResult lastPrepareResult() const { return m_lastResult; }

    //! The image of one of the reports tree's icon numbers.
    static QVariant iconFor(int number);

protected:
    void filterGroups() override;
    void setImageIndexes() override { setIcons(reportIcons); }
    void addItem() override;
    void deleteItem() override { deleteItemCommon(); }
    void editItem() override { editItemCommon(); }
    bool editItemDialog() override;
    void addGroup() override;
    void editGroup() override;
    void deleteGroup() override;
    void runItem() override { prepare(catalogue::ReportCommand::RunReport); }
    void initializeItem() override { prepare(catalogue::ReportCommand::InitializeOnly); }
    void setItemOptions() override { prepare(catalogue::ReportCommand::SetOptions); }
    void initializeAndSetOptions() override { prepare(catalogue::ReportCommand::InitializeAndSetOptions); }
    void viewItemSetup() override;
    //! Managers change every report; the others only their own private ones.
    bool maySuspend(const QModelIndex &node) override;

private:
    void prepare(catalogue::ReportCommand command);
    //! The selected report node's group key and "Validation #"; false when no report is selected.
    bool selectedReport(QString *groupKey, int *number) const;
    bool openReportWindow(ReportDialogRules &rules);
    bool openGroupWindow(bool adding);

    StoreSession &m_store;
    TrptFormData &m_data;
    Registry &m_registry;
    ReportWindow m_reportWindow;
    GroupWindow m_groupWindow;
    catalogue::RunOptionsOpener *m_opener = nullptr;
    QPointer<QWidget> m_dialogParent;
    catalogue::PrepareResult m_lastResult = catalogue::PrepareResult::NotFound;
};

} // namespace qv

// qv_report_screenshots DIR: pictures of the Report Centre with its reports
// tree, the report dialog in add mode, and the log window after a sample
// report was initialized from the tree, saved into DIR. A tool for looking
// at the windows, not a test: see docs/testing.md.
#include "access/treeviewwidget.h"
#include "catalogue/reportdialogrules.h"
#include "engine/initprocessing.h"
#include "platform/appstyle.h"
#include "platform/registry.h"
#include "platform/scriptedpromptservice.h"
#include "reports/addreportdialog.h"
#include "reports/progresswindow.h"
#include "reports/reportcentre.h"
#include "reports/reportviewtree.h"
#include "session/sessioncontext.h"
#include "store/datamodules.h"
#include "store/storelocation.h"
#include "store/tableschema.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

using namespace qv;

namespace {

// Posts one report-group row at once; its key is the value that reports carry in their Report
// Group field.
void addGroup(StoreSession &store, const QString &key, const QString &description, bool disabled = false)
{
    TableCursor groups(store, InternalTables::reportGroup());
    groups.open();
    groups.insert();
    groups[QStringLiteral("Report Group")].setString(key);
    groups[QStringLiteral("Description")].setString(description);
    groups[QStringLiteral("Disabled")].setBoolean(disabled);
    groups.post();
}

// The code never sets Validation #, so the number read back after post is the one the store
// assigned; main later uses it to find the report's node in the tree.
int addReport(StoreSession &store, const QString &description, const QString &group, const QString &file,
              bool disabled = false)
{
    TableCursor reports(store, InternalTables::report());
    reports.open();
    reports.insert();
    reports[QStringLiteral("Description")].setString(description);
    reports[QStringLiteral("Report Group")].setString(group);
    reports[QStringLiteral("Report File")].setString(file);
    reports[QStringLiteral("Disabled")].setBoolean(disabled);
    reports.post();
    return reports[QStringLiteral("Validation #")].asInteger();
}

//! Saves the modal window that opens next once it has been laid out, then closes it.
void grabNextModal(const QString &path, bool *saved)
{
    // The timer is armed before the call that opens the modal window, because that call blocks in
    // its own event loop. After 400 ms the lambda runs inside that loop, saves the window and
    // closes it, which lets the blocking call return. If no modal window is active by then, *saved
    // stays false.
    QTimer::singleShot(400, [path, saved] {
        if (QWidget *w = QApplication::activeModalWidget()) {
            *saved = w->grab().save(path);
            w->close();
        }
    });
}

} // namespace

int main(int argc, char *argv[])
{
    // The offscreen platform lets the tool run without a display, unless the caller has already
    // chosen a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir scratch;
    // QUORVEL_HOME is set before QApplication exists, so anything the application keeps under its
    // home lands in the temporary directory, which removes itself when main returns.
    qputenv("QUORVEL_HOME", QFile::encodeName(scratch.path()));
    QApplication app(argc, argv);
    AppStyle::install();
    const QStringList args = QApplication::arguments();
    // An invalid temporary directory is reported with the same usage message and exit code 2.
    if (args.size() != 2 || !scratch.isValid()) {
        std::fprintf(stderr, "usage: qv_report_screenshots DIR\n");
        return 2;
    }
    const QString dir = args[1];
    QDir().mkpath(dir);
    IniProcessing::install();
    ScriptedPromptService prompts;
    // Prompts are answered from the answers queued with addAnswer. The service is unset again
    // before main returns, because prompts is a local.
    PromptService::setInstance(&prompts);

    const QString dataDir = scratch.path() + QStringLiteral("/data");
    QDir().mkpath(dataDir);
    QString error;
    // The internal data alias must point at dataDir before TBaseData opens its session, so the
    // groups and reports added below go into the scratch store.
    if (!StoreAliases::set(StoreAliases::internalDataAlias(), dataDir, &error)) {
        std::fprintf(stderr, "qv_report_screenshots: %s\n", qPrintable(error));
        return 1;
    }
    TBaseData data;
    data.openSession();
    StoreSession &store = data.ownSession;

    SessionContext session;
    session.userName = QStringLiteral("ann");
    session.fullName = QStringLiteral("Ann Example");
    session.userNumber = 7;
    session.accessGroup = QStringLiteral("Sales");
    session.rights = Rights{true, true, true, true};
    Registry registry(scratch.path() + QStringLiteral("/registry.txt"));
    installProgressWindows(registry, [&session] { return session.userKey(); });

    const QString reportsDir = scratch.path() + QStringLiteral("/reports");
    QDir().mkpath(reportsDir);
    const QString sample = reportsDir + QStringLiteral("/customer-list.rpt");
    // All five reports below point at this one copy of the sample, so initializing any of them
    // reads the same file.
    QFile::copy(QStringLiteral(QV_SAMPLES_DIR "/reports/customer-list.rpt"), sample);

    addGroup(store, QStringLiteral("SALES"), QStringLiteral("Sales and customers"));
    addGroup(store, QStringLiteral("STOCK"), QStringLiteral("Stock and warehouse"));
    // OLD is disabled, and so is the report added to it, so both suspended states appear in the
    // picture.
    addGroup(store, QStringLiteral("OLD"), QStringLiteral("Retired reports"), true);
    // With userNumber 7 this is the user's own private group, which the tree shows as PRIVATE.
    addGroup(store, QStringLiteral("prv7"), QStringLiteral("Ann's own"));
    const int customers = addReport(store, QStringLiteral("Customer list"), QStringLiteral("SALES"), sample);
    addReport(store, QStringLiteral("Sales by region, quarterly with a long description"), QStringLiteral("SALES"),
              sample);
    addReport(store, QStringLiteral("Product summary"), QStringLiteral("STOCK"), sample);
    addReport(store, QStringLiteral("Order detail (old)"), QStringLiteral("OLD"), sample, true);
    addReport(store, QStringLiteral("My scratch report"), QStringLiteral("prv7"), sample);

    bool ok = true;
    {
        // The braces scope the centre and its dialogs so they are destroyed before the prompt
        // service is reset.
        TReportCentreF centre(nullptr, session, store, registry);
        centre.resize(360, 420);
        centre.show();
        // Switches whether the PRIVATE-named groups are listed before the first picture is taken.
        centre.reportTree()->command(TreeCommand::TogglePrivate);
        // Lets pending layout and paint events run, so that grab captures the laid-out window.
        QApplication::processEvents();
        ok &= centre.grab().save(dir + QStringLiteral("/report-centre.png"));

        // The pop-up menu on a report.
        TreportViewTree &tree = *centre.reportTree();
        // A report node is found by its group key together with its Validation # as text.
        tree.select(tree.itemIndex(QStringLiteral("SALES"), QString::number(customers)));
        // Sets each menu item's visibility and enabled state from the rights and the current
        // selection before the menu is shown.
        centre.reportTreeView()->preparePopup();
        QMenu *menu = centre.reportTreeView()->popupMenu();
        menu->popup(centre.mapToGlobal(QPoint(40, 60)));
        QApplication::processEvents();
        ok &= menu->grab().save(dir + QStringLiteral("/report-menu.png"));
        menu->hide();

        // The report dialog in add mode for the selected group.
        TrptFormData rpt(store);
        rpt.ReportTbl.open();
        ReportDialogRules rules =
            ReportDialogRules::forAdd(session, store, rpt.ReportTbl, QStringLiteral("SALES"));
        TaddReportF add(rules, registry, session.userKey(), &centre);
        add.show();
        QApplication::processEvents();
        ok &= add.grab().save(dir + QStringLiteral("/add-report.png"));
        add.hide();

        // Initialize Only from the tree; Yes shows the log, which is grabbed.
        prompts.addAnswer(PromptAnswer::Yes, QStringLiteral("View Log File?"));
        bool logSaved = false;
        grabNextModal(dir + QStringLiteral("/init-log.png"), &logSaved);
        tree.command(TreeCommand::InitializeItem);
        ok &= logSaved;

        // The stored setup it left.
        bool setupSaved = false;
        // The same timed grab catches the setup log that View Report Setup opens modally.
        grabNextModal(dir + QStringLiteral("/stored-setup.png"), &setupSaved);
        tree.command(TreeCommand::ViewItemSetup);
        ok &= setupSaved;
    }
    PromptService::setInstance(nullptr);
    // A failed save or a modal window that never appeared gives exit code 1, but only after every
    // picture has been attempted; usage errors return 2.
    if (!ok) {
        std::fprintf(stderr, "qv_report_screenshots: a picture was not saved into %s\n", qPrintable(dir));
        return 1;
    }
    return 0;
}

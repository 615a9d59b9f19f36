#include "engine/initprocessing.h"
#include "platform/appinfo.h"
#include "platform/desktopservices.h"
#include "platform/errorreport.h"
#include "platform/guardedapplication.h"
#include "platform/helpsystem.h"
#include "platform/logging.h"
#include "platform/registry.h"
#include "platform/terminationsignals.h"
#include "reports/progresswindow.h"
#include "reports/reportcentre.h"
#include "session/sessioncontext.h"
#include "store/datamodules.h"
#include "shell/mainform.h"
#include "shell/splash.h"
#include "shell/startup.h"

#include <QApplication>
#include <QtDebug>

#include <cstdio>

namespace {

int run(int &argc, char *argv[])
{
    qv::GuardedApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quorvel"));
    QCoreApplication::setApplicationVersion(qv::AppInfo::version());
    const QString logFile = qv::installLogging(QStringLiteral("quorvel"));
    qInfo().noquote() << "Quorvel" << qv::AppInfo::version() << "starting; log" << logFile;
    qv::IniProcessing::install(); // before anything makes an engine object

    qv::DesktopServices services(qv::HelpSystem::helpFileFor(QCoreApplication::applicationFilePath()));
    qv::Startup startup(QCoreApplication::arguments().mid(1));
    // The engine's logs are log windows, their positions kept in the logged-on user's key.
    qv::installProgressWindows(qv::Registry::user(), [&startup] { return startup.session().userKey(); });
    qv::SplashLogon logon;
    startup.setLogonStep(&logon);

    // Ended from outside (shutdown, Ctrl-C): close as the user would, so the session row goes.
    qv::TerminationSignals termination;
    bool endRequested = false;
    const auto closeMainForm = [&startup] {
        if (startup.mainForm()->close()) // hidden or shown, it runs the closing sequence
            QCoreApplication::quit();
    };
    QObject::connect(&termination, &qv::TerminationSignals::terminationRequested, &app, [&](int number) {
        qInfo() << "signal" << number << "received: closing";
        qv::TMainForm *mainForm = startup.mainForm();
        if (mainForm && mainForm->isReady()) {
            closeMainForm();
        } else {
            endRequested = true;              // a logon that still succeeds is closed at once
            QApplication::closeAllWindows(); // the logon window, if it is open
        }
    });
    const qv::Startup::Outcome outcome = startup.start();
    if (outcome != qv::Startup::Outcome::Running)
        return qv::Startup::exitCode(outcome);
    // The Reports menu opens the Report Centre on the program's store session.
    startup.mainForm()->setCentreFactory(
        qv::Centre::ReportCentre,
        qv::reportCentreFactory(startup.session(), startup.data()->ownSession, qv::Registry::user()));
    QObject::connect(startup.mainForm(), &qv::TMainForm::sessionClosed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    if (endRequested) {
        // Logged on just as the program was told to end: log off again at once.
        startup.mainForm()->close();
        return 0;
    }
    const int result = QApplication::exec();
    qInfo() << "Quorvel ended";
    return result;
}

} // namespace

int main(int argc, char *argv[])
{
    // Nothing is let out of main: a failure outside the event handlers (while
    // starting or ending) is logged and ends the program with a nonzero code.
    try {
        return run(argc, argv);
    } catch (...) {
        try {
            const QString message = qv::currentExceptionText();
            qCritical().noquote() << "unexpected failure:" << message;
            std::fprintf(stderr, "quorvel: unexpected failure: %s\n", qPrintable(message));
        } catch (...) {
            std::fputs("quorvel: unexpected failure\n", stderr);
        }
    }
    return 1;
}

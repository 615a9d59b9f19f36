#include "platform/appinfo.h"
#include "platform/desktopservices.h"
#include "platform/helpsystem.h"
#include "platform/logging.h"
#include "shell/splash.h"
#include "shell/startup.h"

#include <QApplication>
#include <QtDebug>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quorvel"));
    QCoreApplication::setApplicationVersion(qv::AppInfo::version());
    const QString logFile = qv::installLogging(QStringLiteral("quorvel"));
    qInfo().noquote() << "Quorvel" << qv::AppInfo::version() << "starting; log" << logFile;

    qv::DesktopServices services(qv::HelpSystem::helpFileFor(QCoreApplication::applicationFilePath()));
    qv::Startup startup(QCoreApplication::arguments().mid(1));
    qv::SplashLogon logon;
    startup.setLogonStep(&logon);
    const qv::Startup::Outcome outcome = startup.start();
    if (outcome != qv::Startup::Outcome::Running)
        return qv::Startup::exitCode(outcome);
    const int result = QApplication::exec();
    qInfo() << "Quorvel ended";
    return result;
}

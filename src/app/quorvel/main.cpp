#include "app/appinfo.h"
#include "platform/desktopservices.h"
#include "platform/helpsystem.h"
#include "platform/instancelock.h"
#include "platform/logging.h"
#include "platform/paths.h"
#include "platform/promptservice.h"
#include "shell/dataaliasmode.h"
#include "shell/mainform.h"

#include <QApplication>
#include <QtDebug>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quorvel"));
    QCoreApplication::setApplicationVersion(qv::AppInfo::version());
    const QString logFile = qv::installLogging(QStringLiteral("quorvel"));

    qv::DesktopServices services(qv::HelpSystem::helpFileFor(QCoreApplication::applicationFilePath()));

    // One running copy per workstation.
    qv::InstanceLock lock(QStringLiteral("Quorvel"), qv::Paths::instanceLockDirectory());
    switch (lock.tryAcquire()) {
    case qv::InstanceLock::Result::HeldElsewhere:
        qInfo().noquote() << "another copy holds" << lock.filePath() << "; ending";
        qv::PromptService::instance().error(QStringLiteral("Copy already running"), QStringLiteral("Startup Error"));
        return 1;
    case qv::InstanceLock::Result::Failed:
        qWarning().noquote() << "the single-instance lock" << lock.filePath()
                             << "cannot be taken:" << lock.errorString() << "; going on without it";
        break;
    case qv::InstanceLock::Result::Acquired:
        break;
    }
    qInfo().noquote() << "Quorvel" << qv::AppInfo::version() << "started; single-instance lock held at"
                      << lock.filePath() << "; log" << logFile;

    // "SetDataAlias=LOCATION" sets where the internal database lives, and ends.
    if (const auto location = qv::DataAliasMode::locationFrom(QCoreApplication::arguments().mid(1)))
        return qv::DataAliasMode::run(*location) ? 0 : 1;

    qv::TMainForm mainForm;
    mainForm.show();
    const int result = QApplication::exec();
    qInfo() << "Quorvel ended";
    return result;
}

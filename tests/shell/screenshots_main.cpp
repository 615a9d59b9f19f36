// qv_screenshots DIR: pictures of the main window and its User Details menu,
// for a user with every right and for one with none, saved into DIR. A tool
// for looking at the windows, not a test: see docs/testing.md.
#include "platform/appstyle.h"
#include "platform/clock.h"
#include "platform/registry.h"
#include "session/sessioncontext.h"
#include "shell/mainform.h"
#include "store/datamodules.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QTemporaryDir>

#include <cstdio>

using namespace qv;

namespace {

bool shoot(const QString &dir, bool allRights, const QString &scratch)
{
    SessionContext session;
    session.userName = QStringLiteral("ann");
    session.userNumber = 7;
    session.rights = allRights ? Rights{true, true, true, true} : Rights{};
    TBaseData data; // never opened: without a session row there is no heartbeat
    Registry registry(scratch + QStringLiteral("/registry.txt"));
    ManualClock clock;
    Clock::setInstance(&clock);
    bool saved = false;
    {
        TMainForm form(session, data, registry);
        form.applyRights();
        form.FormCreate();
        clock.advance(100); // the first tick shows the window
        form.resize(320, 220);
        QApplication::processEvents();
        saved = form.grab().save(dir + (allRights ? QStringLiteral("/main-all-rights.png") : QStringLiteral("/main-no-rights.png")));
        QMenu *menu = form.buttonMenu(QStringLiteral("userSpeedBtn"));
        menu->popup(form.mapToGlobal(QPoint(0, 30)));
        saved &= menu->grab().save(dir + (allRights ? QStringLiteral("/user-menu-all.png") : QStringLiteral("/user-menu-none.png")));
        menu->hide();
    }
    Clock::setInstance(nullptr);
    return saved;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir scratch;
    qputenv("QUORVEL_HOME", QFile::encodeName(scratch.path())); // nothing reaches the real settings
    QApplication app(argc, argv);
    AppStyle::install(); // the look the program has
    const QStringList args = QApplication::arguments();
    if (args.size() != 2 || !scratch.isValid()) {
        std::fprintf(stderr, "usage: qv_screenshots DIR\n");
        return 2;
    }
    const QString dir = args[1];
    QDir().mkpath(dir);
    for (const bool all : {true, false}) {
        if (!shoot(dir, all, scratch.path())) {
            std::fprintf(stderr, "qv_screenshots: cannot write into %s\n", qPrintable(dir));
            return 1;
        }
    }
    return 0;
}

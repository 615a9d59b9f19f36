// One workstation logging on, started by the logon process tests.
//
//   qv_logon_worker LOCATION NAME PASSWORD ROUNDS
//       opens the internal database, prints "ready" and waits for a line on
//       its input, so that many workers start at the same moment; then, each
//       round, leaves a stale free session row behind (as a logon that died
//       half-way does) and logs on, printing "session N" or "refused CAPTION"
#include "platform/clock.h"
#include "platform/scriptedpromptservice.h"
#include "session/sessioncontext.h"
#include "shell/logonservice.h"
#include "store/datamodules.h"
#include "store/storeerror.h"

#include <QCoreApplication>

#include <cstdio>

using namespace qv;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5) {
        std::fprintf(stderr, "usage: qv_logon_worker LOCATION NAME PASSWORD ROUNDS\n");
        return 64;
    }
    ScriptedPromptService prompts; // no one to answer: a question would be a fault, and refusals only beep
    PromptService::setInstance(&prompts);
    try {
        TBaseData data;
        data.ownSession.open(StoreLocation::parse(args[1]));
        for (TableCursor *cursor : {&data.UserTbl, &data.AccessTbl, &data.SessTimerTbl})
            cursor->open();
        SessionContext session;
        LogonService logon(data, session, Clock::instance());

        std::printf("ready\n");
        std::fflush(stdout);
        char line[16];
        if (!std::fgets(line, sizeof line, stdin))
            return 65;

        TableCursor leftBehind(data.ownSession, InternalTables::session());
        leftBehind.open();
        for (int round = 0; round < args[4].toInt(); ++round) {
            const QDateTime now = Clock::instance().now();
            leftBehind.insert();
            leftBehind[QStringLiteral("Session Start")].setDateTime(now.addDays(-2));
            leftBehind[QStringLiteral("Next Update Due")].setDateTime(now.addDays(-1));
            leftBehind.post();
            const LogonService::Result result = logon.attempt(args[2], args[3]);
            if (result.outcome != LogonService::Outcome::LoggedOn) {
                std::printf("refused %s\n", qPrintable(result.caption));
                PromptService::setInstance(nullptr);
                return 1;
            }
            std::printf("session %d\n", session.sessionNumber);
        }
        std::fflush(stdout);
        PromptService::setInstance(nullptr);
        return 0;
    } catch (const StoreError &e) {
        std::fprintf(stderr, "store error %d: %s\n", e.number(), qPrintable(e.message()));
        PromptService::setInstance(nullptr);
        return 2;
    }
}

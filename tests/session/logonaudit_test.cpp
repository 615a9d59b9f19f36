// What the program log keeps of logon attempts, and the pause after a refused one.
#include "platform/clock.h"
#include "session/logonaudit.h"

#include <gtest/gtest.h>

#include <QSysInfo>
#include <QTimer>

using namespace qv;

TEST(LogonAudit, TheLineNamesTheUserTheHostAndTheWorkstationOnOneLine)
{
    QProcessEnvironment env;
    env.insert(QStringLiteral("QUORVEL_HOME"), QStringLiteral("/data/ws 1"));
    const QString host = QSysInfo::machineHostName();
    // The name and the reason are quoted, the host comes from QSysInfo, and the home variable's
    // value is quoted as set.
    EXPECT_EQ(LogonAudit::line(false, QStringLiteral("ann"), QStringLiteral("Please check the Name and Password"), env),
              QStringLiteral("logon refused: name \"ann\", host \"%1\", QUORVEL_HOME \"/data/ws 1\": Please check the Name and Password")
                  .arg(host));
    // The newline and tab in the name become "?", keeping the entry on one line; an unset variable
    // reads "(not set)".
    EXPECT_EQ(LogonAudit::line(true, QStringLiteral("a\nb\tc"), QStringLiteral("session 4"), QProcessEnvironment()),
              QStringLiteral("logon accepted: name \"a?b?c\", host \"%1\", QUORVEL_HOME (not set): session 4").arg(host));
    // A 500-character name is cut to 100 characters followed by "..." inside the closing quote.
    EXPECT_TRUE(LogonAudit::line(false, QString(500, QLatin1Char('x')), QString(), env).contains(QString(100, QLatin1Char('x')) + QStringLiteral("...\"")));
}

TEST(LogonAudit, ThePauseIsASecondUnlessTheTestAidSetsIt)
{
    struct Case { const char *value; int ms; };
    // Surrounding spaces are trimmed; negative, non-numeric and empty values fall back to the 1000
    // ms of an unset variable.
    const Case cases[] = {{nullptr, 1000}, {"0", 0}, {"250", 250}, {" 40 ", 40}, {"-5", 1000}, {"soon", 1000}, {"", 1000}};
    for (const Case &c : cases) {
        QProcessEnvironment env;
        if (c.value)
            env.insert(QStringLiteral("QUORVEL_LOGON_PAUSE"), QString::fromLatin1(c.value));
        EXPECT_EQ(LogonAudit::pauseMs(env), c.ms) << (c.value ? c.value : "(unset)");
    }
}

TEST(LogonAudit, ThePauseLastsUntilTheClockHasMovedOnByIt)
{
    ManualClock clock;
    qint64 moved = 0;
    // The clock is moved from inside the pause's event loop, short of the pause first.
    QTimer::singleShot(0, [&] {
        clock.advance(999);
        moved = 999;
        QTimer::singleShot(0, [&] {
            clock.advance(1);
            moved = 1000;
        });
    });
    LogonAudit::pause(clock, 1000);
    // 1000 shows pause did not return after the first 999 ms.
    EXPECT_EQ(moved, 1000);
    // The pause leaves no timer of its own behind on the clock.
    EXPECT_EQ(clock.activeTimerCount(), 0);
    LogonAudit::pause(clock, 0); // no pause: returns at once
}

// The main of every test binary. Each test runs in a process of its own with
// its own temporary HOME, QUORVEL_HOME and XDG folders, so nothing reaches the
// real user's files and tests cannot see each other's settings.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#if QV_TEST_GUI
#include <QApplication>
#else
#include <QCoreApplication>
#endif

int main(int argc, char *argv[])
{
    QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/qv-test-XXXXXX"));
    if (!scratch.isValid()) {
        fprintf(stderr, "cannot make a temporary folder: %s\n", qPrintable(scratch.errorString()));
        return 1;
    }
    const QString root = scratch.path();
    const auto setDir = [&](const char *variable, const QString &sub) {
        const QString path = root + QLatin1Char('/') + sub;
        QDir().mkpath(path);
        qputenv(variable, QFile::encodeName(path));
    };
    setDir("HOME", QStringLiteral("home"));
    setDir("XDG_CONFIG_HOME", QStringLiteral("home/.config"));
    setDir("XDG_DATA_HOME", QStringLiteral("home/.local/share"));
    setDir("XDG_STATE_HOME", QStringLiteral("home/.local/state"));
    setDir("XDG_CACHE_HOME", QStringLiteral("home/.cache"));
    setDir("XDG_RUNTIME_DIR", QStringLiteral("runtime"));
    QFile::setPermissions(root + QStringLiteral("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    setDir("QUORVEL_HOME", QStringLiteral("workstation"));
    setDir("QV_TEST_SCRATCH", QStringLiteral("scratch"));
    for (const char *aid : {"QUORVEL_PROMPT_SCRIPT", "QUORVEL_PROMPT_LOG", "QUORVEL_CLOCK_OFFSET",
                            "QUORVEL_CLOCK_SPEED"})
        qunsetenv(aid);
    qputenv("QUORVEL_LOGON_PAUSE", "0"); // a refused logon of quorvelctl answers at once
#if QV_TEST_GUI
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

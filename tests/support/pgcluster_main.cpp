// Starts or stops the throwaway PostgreSQL cluster of the pg tests.
//
//   qv_pgcluster start INFO   makes a cluster in a new temporary folder, starts
//                             it on 127.0.0.1 at a free port and writes INFO
//   qv_pgcluster stop INFO    stops the cluster INFO names and removes it
//
// As root the server runs as the "postgres" account, because initdb refuses root.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QVersionNumber>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

namespace {

// Set only by start when the effective user is root, or by stop from the runas line of the info
// file; while it is set, run starts every program through runuser as that account.
QString g_runAs; // empty: run as ourselves

void say(const QString &text)
{
    std::fprintf(stderr, "qv_pgcluster: %s\n", qPrintable(text));
}

// Each folder under /usr/lib/postgresql is read as a version number, and the bin folder of the
// highest version that holds pg_ctl wins. A name that does not parse gives a null version, which
// never beats the null version the scan starts from. An empty result means no server was found.
QString findBinDir()
{
    QString best;
    QVersionNumber bestVersion;
    const QDir root(QStringLiteral("/usr/lib/postgresql"));
    for (const QString &entry : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QVersionNumber version = QVersionNumber::fromString(entry);
        const QString bin = root.filePath(entry + QStringLiteral("/bin"));
        if (QFileInfo::exists(bin + QStringLiteral("/pg_ctl")) && version > bestVersion) {
            best = bin;
            bestVersion = version;
        }
    }
    return best;
}

// Port 0 makes the kernel choose a free loopback port, which getsockname reads back. Any failing
// step gives -1. Closing the socket frees the port again, so another process can take it before
// the server binds it.
int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    int port = -1;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

// Stdout and stderr are merged, so both the caller's output and the failure message carry
// everything the program printed. The result is true only for a normal exit with code 0.
bool run(const QString &program, const QStringList &args, int timeoutMs, QString *output = nullptr)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (g_runAs.isEmpty())
        process.start(program, args);
    else
        process.start(QStringLiteral("runuser"), QStringList{QStringLiteral("-u"), g_runAs, QStringLiteral("--"), program} + args);
    const bool finished = process.waitForFinished(timeoutMs);
    const QString text = QString::fromLocal8Bit(process.readAll());
    if (output)
        *output = text;
    // A program that overruns is killed and waited on for up to 5 s, so it does not outlive the
    // call.
    if (!finished) {
        process.kill();
        process.waitForFinished(5000);
        say(QStringLiteral("%1 did not finish within %2 ms").arg(program).arg(timeoutMs));
        return false;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        say(QStringLiteral("%1 failed (%2):\n%3").arg(program).arg(process.exitCode()).arg(text));
        return false;
    }
    return true;
}

// Lines without '=' or starting with '=' are skipped, and a repeated key keeps its last value. A
// missing or unreadable file gives an empty map.
QMap<QString, QString> readInfo(const QString &path)
{
    QMap<QString, QString> info;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : file.readAll().split('\n')) {
            const int eq = line.indexOf('=');
            if (eq > 0)
                info.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
        }
    }
    return info;
}

// A failed chown is reported but does not stop the walk. Symlinked folders are not entered, so the
// walk stays inside the tree.
void chownTree(const QString &path, uid_t uid, gid_t gid)
{
    if (::chown(QFile::encodeName(path).constData(), uid, gid) != 0)
        say(QStringLiteral("cannot give %1 to the server account").arg(path));
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink()) {
        for (const QString &entry : QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
            chownTree(path + QLatin1Char('/') + entry, uid, gid);
    }
}

int stop(const QString &infoPath)
{
    const QMap<QString, QString> info = readInfo(infoPath);
    // An empty map also covers an unreadable file. Stop always returns 0, even when pg_ctl fails.
    if (info.isEmpty())
        return 0; // nothing was started
    const QString dir = info.value(QStringLiteral("dir"));
    // The server is stopped as the same account that started it.
    if (!info.value(QStringLiteral("runas")).isEmpty())
        g_runAs = info.value(QStringLiteral("runas"));
    // Immediate mode skips a clean shutdown. pg_ctl waits up to 30 s and run allows 40 s.
    if (!dir.isEmpty() && QFileInfo::exists(dir + QStringLiteral("/data/postmaster.pid")))
        run(info.value(QStringLiteral("bindir")) + QStringLiteral("/pg_ctl"),
            {QStringLiteral("-D"), dir + QStringLiteral("/data"), QStringLiteral("-m"), QStringLiteral("immediate"),
             QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("30"), QStringLiteral("stop")},
            40000);
    // Only a folder with the qv-pg- prefix under the temp path, as start makes them, is deleted,
    // so an info file naming another folder cannot have it removed.
    if (dir.startsWith(QDir::tempPath() + QStringLiteral("/qv-pg-")))
        QDir(dir).removeRecursively();
    QFile::remove(infoPath);
    return 0;
}

int start(const QString &infoPath)
{
    stop(infoPath); // a cluster left by an interrupted run
    const QString bin = findBinDir();
    if (bin.isEmpty()) {
        say(QStringLiteral("no PostgreSQL server under /usr/lib/postgresql (run scripts/setup.sh)"));
        return 1;
    }
    uid_t uid = ::getuid();
    gid_t gid = ::getgid();
    // The server account must own the folder, so chownTree gets its uid and gid rather than
    // root's.
    if (::geteuid() == 0) {
        const passwd *pw = ::getpwnam("postgres");
        if (!pw) {
            say(QStringLiteral("running as root but there is no postgres account"));
            return 1;
        }
        g_runAs = QStringLiteral("postgres");
        uid = pw->pw_uid;
        gid = pw->pw_gid;
    }
    QTemporaryDir temp(QDir::tempPath() + QStringLiteral("/qv-pg-XXXXXX"));
    if (!temp.isValid()) {
        say(QStringLiteral("cannot make a temporary folder"));
        return 1;
    }
    // The folder must outlive this process, because a later stop removes it.
    temp.setAutoRemove(false);
    const QString dir = temp.path();
    QDir().mkpath(dir + QStringLiteral("/sock"));
    chownTree(dir, uid, gid);

    // The cluster trusts every local connection, and its superuser is postgres. A failed initdb
    // removes the whole folder.
    if (!run(bin + QStringLiteral("/initdb"),
             {QStringLiteral("-D"), dir + QStringLiteral("/data"), QStringLiteral("-A"), QStringLiteral("trust"),
              QStringLiteral("-U"), QStringLiteral("postgres"), QStringLiteral("-E"), QStringLiteral("UTF8"),
              QStringLiteral("--locale=C"), QStringLiteral("--no-sync")},
             120000)) {
        QDir(dir).removeRecursively();
        return 1;
    }
    // The port is free when chosen but may be taken before the server binds it: try again then.
    for (int attempt = 1; attempt <= 5; ++attempt) {
        const int port = freePort();
        const QString options = QStringLiteral("-k %1/sock -h 127.0.0.1 -p %2 -c fsync=off -c full_page_writes=off "
                                               "-c synchronous_commit=off -c max_connections=200")
                                    .arg(dir)
                                    .arg(port);
        if (run(bin + QStringLiteral("/pg_ctl"),
                {QStringLiteral("-D"), dir + QStringLiteral("/data"), QStringLiteral("-l"),
                 dir + QStringLiteral("/server.log"), QStringLiteral("-o"), options, QStringLiteral("-w"),
                 QStringLiteral("-t"), QStringLiteral("60"), QStringLiteral("start")},
                90000)) {
            QDir().mkpath(QFileInfo(infoPath).absolutePath());
            QFile info(infoPath);
            if (!info.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                say(QStringLiteral("cannot write %1").arg(infoPath));
                return 1;
            }
            // Stop reads back dir, bindir and runas from these keys; host, port and user describe
            // the connection.
            info.write(QStringLiteral("host=127.0.0.1\nport=%1\nuser=postgres\ndir=%2\nbindir=%3\nrunas=%4\n")
                           .arg(port)
                           .arg(dir, bin, g_runAs)
                           .toUtf8());
            say(QStringLiteral("PostgreSQL runs on 127.0.0.1:%1 (%2)").arg(port).arg(dir));
            return 0;
        }
        QFile log(dir + QStringLiteral("/server.log"));
        // Only the last 2000 bytes of the server log are shown for each failed attempt.
        const QString tail = log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll().right(2000)) : QString();
        say(QStringLiteral("start on port %1 failed (attempt %2); server log:\n%3").arg(port).arg(attempt).arg(tail));
    }
    // After five failed starts the folder is removed and no info file is written.
    QDir(dir).removeRecursively();
    return 1;
}

} // namespace

// Exit codes are 0 on success, 1 when start fails and 2 for wrong arguments.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == u"start")
        return start(args[2]);
    if (args.size() == 3 && args[1] == u"stop")
        return stop(args[2]);
    say(QStringLiteral("usage: qv_pgcluster start|stop INFO-FILE"));
    return 2;
}

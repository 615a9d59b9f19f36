/*
 * Installs a Qt message handler that stamps each message with the Clock's time and its level.
 * Warnings and worse are copied to standard error, and every message is appended to the file in
 * g_logFile, which is guarded by g_logMutex. installLogging can be called again and switches to
 * the new file. When the file cannot be opened, only standard error gets messages.
 */
#include "logging.h"

#include "clock.h"
#include "paths.h"

#include <QFile>
#include <QMutex>

#include <cstdio>

namespace qv {

namespace {

// The size is checked before each write, so the file can end a little over 1 MiB.
constexpr qint64 kMaxLogSize = 1024 * 1024;

QMutex g_logMutex;
QFile *g_logFile = nullptr;

const char *levelName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg: return "debug";
    case QtInfoMsg: return "info";
    case QtWarningMsg: return "warning";
    case QtCriticalMsg: return "critical";
    case QtFatalMsg: return "fatal";
    }
    return "?";
}

void handler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    const QByteArray line = QStringLiteral("%1 [%2] %3\n")
                                .arg(Clock::instance().now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")),
                                     QString::fromLatin1(levelName(type)), message)
                                .toUtf8();
    // Standard error is written before the mutex is taken, so it does not wait on the file.
    if (type != QtDebugMsg && type != QtInfoMsg) {
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        std::fflush(stderr);
    }
    QMutexLocker lock(&g_logMutex);
    if (g_logFile) {
        // Keeps one old file: the previous ".1" is removed, the current file is renamed to ".1",
        // and a new empty file is opened at the same path.
        if (g_logFile->size() > kMaxLogSize) {
            const QString path = g_logFile->fileName();
            g_logFile->close();
            QFile::remove(path + QStringLiteral(".1"));
            QFile::rename(path, path + QStringLiteral(".1"));
            g_logFile->open(QIODevice::Append);
        }
        g_logFile->write(line);
        g_logFile->flush();
    }
}

} // namespace

QString installLogging(const QString &program)
{
    const QString directory = Paths::logDirectory();
    const QString path = directory + QLatin1Char('/') + program + QStringLiteral(".log");
    {
        QMutexLocker lock(&g_logMutex);
        // Deleting the old QFile closes it before the new one is opened.
        delete g_logFile;
        g_logFile = nullptr;
        if (Paths::ensureDirectory(directory)) {
            auto *file = new QFile(path);
            if (file->open(QIODevice::Append))
                g_logFile = file;
            else
                delete file;
        }
    }
    qInstallMessageHandler(handler);
    return path;
}

} // namespace qv

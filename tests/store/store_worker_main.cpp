// A separate process working on a shared internal database, started by the
// multi-process store tests.
//
//   qv_store_worker LOCATION rounds ID WORKERS ROUNDS DIR
//       inserts, heartbeats, kills another worker's rows and deletes its own,
//       checking that what other processes deleted is never found again
//   qv_store_worker LOCATION hammer
//       posts report rows with large memos forever, printing each posted number
//   qv_store_worker LOCATION create
//       makes a delivered database with the demo user there, printing "made",
//       or "refused: " and why
#include "store/datalocation.h"
#include "store/storeerror.h"
#include "store/storesession.h"
#include "store/tablecursor.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QSet>

#include <cstdio>

using namespace qv;

namespace {

QSet<int> readNumbers(const QString &path)
{
    QSet<int> numbers;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (!line.isEmpty())
                numbers.insert(line.toInt());
        }
    }
    return numbers;
}

void appendNumber(const QString &path, int number)
{
    QFile file(path);
    if (file.open(QIODevice::Append))
        file.write(QByteArray::number(number) + '\n'); // one write: appends do not interleave
}

int rounds(StoreSession &session, int id, int workers, int roundCount, const QString &dir)
{
    const QString me = QStringLiteral("w%1").arg(id);
    const QString next = QStringLiteral("w%1").arg((id + 1) % workers);
    // A killer notes a row in "killing" before deleting it and in "killed" once deleted.
    const QString killingFile = dir + QStringLiteral("/killing");
    const QString killedFile = dir + QStringLiteral("/killed");
    TableCursor own(session, InternalTables::session());
    TableCursor heartbeat(session, InternalTables::session());
    TableCursor killer(session, InternalTables::session());
    own.open();
    heartbeat.open();
    killer.open();
    heartbeat.setFiltered(true);
    killer.setFilter(QStringLiteral("[User Name] = '%1'").arg(next));
    killer.setFiltered(true);
    QList<int> live;
    int violations = 0;
    int races = 0;
    const auto violation = [&](const QString &what) {
        ++violations;
        std::fprintf(stderr, "%s: %s\n", qPrintable(me), qPrintable(what));
    };
    for (int round = 0; round < roundCount; ++round) {
        own.insert();
        own[QStringLiteral("User Name")].setString(me);
        own[QStringLiteral("Access Group")].setString(QStringLiteral("G"));
        own[QStringLiteral("Session Start")].setDateTime(QDateTime::currentDateTime());
        own.post();
        const int number = own[QStringLiteral("Validation #")].asInteger();
        appendNumber(dir + QStringLiteral("/inserted-") + me, number);
        live << number;

        for (const int n : QList<int>(live)) {
            const bool killedBefore = readNumbers(killedFile).contains(n);
            heartbeat.setFilter(QStringLiteral("[Validation #] = %1").arg(n));
            const bool found = heartbeat.findFirst();
            if (found && killedBefore)
                violation(QStringLiteral("row %1 found after another process deleted it").arg(n));
            if (!found) {
                if (!readNumbers(killingFile).contains(n))
                    violation(QStringLiteral("row %1 vanished").arg(n));
                live.removeAll(n);
                continue;
            }
            try {
                heartbeat.edit();
                heartbeat[QStringLiteral("Last Update")].setDateTime(QDateTime::currentDateTime());
                heartbeat.post();
            } catch (const StoreError &e) {
                if (e.code() != StoreErrorCode::RowDeleted)
                    throw;
                heartbeat.cancel();
                ++races; // killed between the find and the post
            }
        }

        if (killer.findFirst()) {
            const int victim = killer[QStringLiteral("Validation #")].asInteger();
            appendNumber(killingFile, victim);
            try {
                killer.remove();
                appendNumber(killedFile, victim);
            } catch (const StoreError &e) {
                if (e.code() != StoreErrorCode::RowDeleted)
                    throw;
                ++races;
            }
        }

        if (round % 3 == 2 && !live.isEmpty()) {
            const int oldest = live.takeFirst();
            if (own.locate(QStringLiteral("Validation #"), oldest)) {
                try {
                    own.remove();
                    appendNumber(dir + QStringLiteral("/deleted-") + me, oldest);
                } catch (const StoreError &e) {
                    if (e.code() != StoreErrorCode::RowDeleted)
                        throw;
                    ++races;
                }
                if (own.locate(QStringLiteral("Validation #"), oldest))
                    violation(QStringLiteral("row %1 found after deleting it").arg(oldest));
            }
        }
    }
    std::printf("%s rounds=%d races=%d violations=%d\n", qPrintable(me), roundCount, races, violations);
    return violations == 0 ? 0 : 3;
}

int hammer(StoreSession &session)
{
    TableCursor reports(session, InternalTables::report());
    reports.open();
    const QString memo = QString(256 * 1024, QLatin1Char('x'));
    for (int i = 0;; ++i) {
        reports.insert();
        reports[QStringLiteral("Description")].setString(QStringLiteral("row %1").arg(i));
        reports[QStringLiteral("Configuration")].setString(memo);
        reports.post();
        std::printf("%d\n", reports[QStringLiteral("Validation #")].asInteger());
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    try {
        if (args.size() == 3 && args[2] == u"create") {
            try {
                DataLocation::create(StoreLocation::parse(args[1]), true);
                std::printf("made\n");
            } catch (const StoreError &e) {
                std::printf("refused: %s\n", qPrintable(e.message()));
            }
            return 0;
        }
        StoreSession session;
        session.open(StoreLocation::parse(args.value(1)));
        if (args.size() == 7 && args[2] == u"rounds")
            return rounds(session, args[3].toInt(), args[4].toInt(), args[5].toInt(), args[6]);
        if (args.size() == 3 && args[2] == u"hammer")
            return hammer(session);
    } catch (const StoreError &e) {
        std::fprintf(stderr, "store error %d: %s\n", e.number(), qPrintable(e.message()));
        return 2;
    }
    std::fprintf(stderr, "usage: qv_store_worker LOCATION rounds ID WORKERS ROUNDS DIR | LOCATION hammer | LOCATION create\n");
    return 64;
}

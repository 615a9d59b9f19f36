/*
 * Parses `samples create LOCATION` with an optional order count, hands the location to the SQLite
 * or the PostgreSQL generator, and prints the row counts and elapsed time. The generator polls the
 * options' callback for a received termination signal, and a run ended that way exits with a
 * signal-based code.
 */
#include "samplecommands.h"

#include "generator/salesdata.h"
#include "platform/terminationsignals.h"

#include <QElapsedTimer>
#include <QUrl>

#include "console.h"

#include <cstdio>

using namespace qv::samples;

namespace {

using qv::ctl::err;
using qv::ctl::out;

} // namespace

int runSamplesCommand(const QStringList &args, const std::optional<QString> &orders)
{
    // Exactly three words are accepted, samples, create and the location; anything else is exit
    // code 2.
    if (args.value(1) != u"create" || args.size() != 3) {
        err(QStringLiteral("unknown samples command; see quorvelctl --help"));
        return 2;
    }
    SalesDataOptions options;
    if (orders) {
        bool ok = false;
        const qlonglong count = orders->trimmed().toLongLong(&ok);
        // The text is trimmed first, so " 500 " gives 500; zero, a negative number, a fraction or
        // anything above kMaxSampleOrders is a usage error.
        if (!ok || count < 1 || count > kMaxSampleOrders)
            return qv::ctl::usageError(QStringLiteral("--orders needs a whole number from 1 to %1, not \"%2\"")
                                           .arg(kMaxSampleOrders)
                                           .arg(*orders));
        options.orderCount = int(count);
    }
    // Ended from outside, the generator stops between rows and removes its temporary
    // file, or rolls its PostgreSQL transaction back.
    qv::TerminationSignals termination;
    // Any received signal counts, whichever it was.
    options.interrupted = [] { return qv::TerminationSignals::received() != 0; };
    QElapsedTimer timer;
    timer.start();
    SalesDataCounts counts;
    QString error;
    const QString &location = args[2];
    const bool postgres = isPostgresLocation(location);
    const bool made = postgres ? createPostgresSalesDatabase(location, options, &error, &counts)
                               : createSalesDatabase(location, options, &error, &counts);
    if (!made) {
        err(error);
        const int signal = qv::TerminationSignals::received();
        // A run ended by a signal exits with 128 plus its number, as shells report it, so SIGINT
        // (2) gives 130; any other failure gives 1.
        return signal != 0 ? 128 + signal : 1;
    }
    // A PostgreSQL URI is printed without its password and query part, so what the user typed
    // there does not reach the output.
    const QString shown = postgres ? QUrl(location.trimmed()).toString(QUrl::RemovePassword | QUrl::RemoveQuery) : location;
    out(QStringLiteral("Made the sample sales database %1 in %2 s:").arg(shown).arg(timer.elapsed() / 1000.0, 0, 'f', 1));
    const std::pair<const char *, qint64> rows[] = {
        {"regions", counts.regions},   {"branches", counts.branches},
        {"shops", counts.shops},       {"customers", counts.customers},
        {"product groups", counts.productGroups}, {"products", counts.products},
        {"orders", counts.orders},     {"order lines", counts.orderLines},
    };
    for (const auto &[name, count] : rows)
        out(QStringLiteral("  %1 %2").arg(count, 9).arg(QString::fromLatin1(name)));
    out(QStringLiteral("Orders from %1 to %2").arg(options.firstDay.toString(Qt::ISODate), options.lastDay.toString(Qt::ISODate)));
    return 0;
}

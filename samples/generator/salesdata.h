#pragma once

#include <QDate>
#include <QString>

#include <functional>

namespace qv::samples {

//! How a sample sales database is made. The same options always give the same data.
struct SalesDataOptions
{
    int orderCount = 2000;
    //! Seeds the generator; the default is the one every sample and test reads.
    quint64 seed = 0x51u;
    //! Orders fall on days from firstDay to lastDay, both included.
    QDate firstDay = QDate(2021, 1, 1);
    QDate lastDay = QDate(2024, 12, 31);
    //! Asked between rows: when it answers true, the making stops and fails
    //! with "interrupted", leaving nothing behind (a signal to end, say).
    std::function<bool()> interrupted;
};

//! What a made database holds: the number of rows of each table.
struct SalesDataCounts
{
    qint64 regions = 0;
    qint64 branches = 0;
    qint64 shops = 0;
    qint64 customers = 0;
    qint64 productGroups = 0;
    qint64 products = 0;
    qint64 orders = 0;
    qint64 orderLines = 0;
};

//! Makes the SQLite sample sales database at \a path, which must not exist yet.
//! The data is written into a temporary file beside \a path that is renamed at the
//! end, so a failure leaves nothing behind. Returns false with \a error set on failure.
bool createSalesDatabase(const QString &path, const SalesDataOptions &options, QString *error,
                         SalesDataCounts *counts = nullptr);
bool createSalesDatabase(const QString &path, int orderCount, QString *error);

//! Makes the same sample tables, with the same rows, in the PostgreSQL database that
//! \a uri names (postgresql://user[:password]@host[:port]/database[?host=socket folder]).
//! Everything is written in one transaction, so a failure or an interruption leaves
//! the database as it was. A sample table that exists already must be empty: empty
//! ones are dropped and made anew; one that holds rows is refused. Amounts are
//! DOUBLE PRECISION (the values SQLite holds), order dates DATE, paid 0 or 1.
bool createPostgresSalesDatabase(const QString &uri, const SalesDataOptions &options, QString *error,
                                 SalesDataCounts *counts = nullptr);

//! Whether \a location is a PostgreSQL URI (postgresql:// or postgres://) rather than a file path.
bool isPostgresLocation(const QString &location);

//! The number of customers made for \a orderCount orders.
int customerCountFor(int orderCount);

} // namespace qv::samples

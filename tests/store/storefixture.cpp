#include "storefixture.h"

#include "support/pgserver.h"
#include "support/testsupport.h"

#include <QDir>

namespace qv::test {

void StoreFixture::SetUp()
{
#if QV_STORE_BACKEND_PG
    PgServer server;
    QString error;
    ASSERT_TRUE(pgServer(&server, &error)) << error.toStdString();
    const QString database = createScratchDatabase(server, &error);
    ASSERT_FALSE(database.isEmpty()) << error.toStdString();
    location = StoreLocation::parse(server.uri(database));
#else
    const QString dir = scratchDir() + QStringLiteral("/data");
    ASSERT_TRUE(QDir().mkpath(dir));
    location = StoreLocation::parse(dir);
#endif
    session.open(location);
}

StoreLocation StoreFixture::emptyLocation(const QString &name)
{
#if QV_STORE_BACKEND_PG
    Q_UNUSED(name);
    PgServer server;
    QString error;
    EXPECT_TRUE(pgServer(&server, &error)) << error.toStdString();
    const QString database = createScratchDatabase(server, &error);
    EXPECT_FALSE(database.isEmpty()) << error.toStdString();
    return StoreLocation::parse(server.uri(database));
#else
    return StoreLocation::parse(scratchDir() + QLatin1Char('/') + name);
#endif
}

std::unique_ptr<StoreSession> StoreFixture::openOtherSession()
{
    auto other = std::make_unique<StoreSession>();
    other->open(location);
    return other;
}

int StoreFixture::addSession(TableCursor &cursor, const QString &user, const QString &group)
{
    cursor.insert();
    cursor[QStringLiteral("User Name")].setString(user);
    cursor[QStringLiteral("Access Group")].setString(group);
    cursor[QStringLiteral("Session Start")].setDateTime(QDateTime(QDate(2026, 12, 12), QTime(9, 0)));
    cursor.post();
    return cursor[QStringLiteral("Validation #")].asInteger();
}

} // namespace qv::test

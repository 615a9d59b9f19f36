#include "store/storelocation.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

using namespace qv;

TEST(StoreLocation, FolderOrServerAndWhatIsShown)
{
    struct Case { QString text; StoreLocation::Kind kind; QString shown; };
    const Case cases[] = {
        {"/srv/quorvel/", StoreLocation::Kind::SQLite, "/srv/quorvel"},
        {"  /srv/a b  ", StoreLocation::Kind::SQLite, "/srv/a b"},
        {"postgresql://clerk:s3cret@db.example:5433/quorvel?sslmode=require", StoreLocation::Kind::PostgreSQL,
         "postgresql://clerk@db.example:5433/quorvel?sslmode=require"},
        {"POSTGRES://db/quorvel", StoreLocation::Kind::PostgreSQL, "postgres://db/quorvel"},
        {"postgresql://db/quorvel?password=s3cret&sslmode=require", StoreLocation::Kind::PostgreSQL,
         "postgresql://db/quorvel?sslmode=require"},
        {"   ", StoreLocation::Kind::None, ""},
    };
    for (const Case &c : cases) {
        const StoreLocation location = StoreLocation::parse(c.text);
        EXPECT_EQ(location.kind(), c.kind) << c.text.toStdString();
        EXPECT_EQ(location.displayText(), c.shown) << c.text.toStdString();
    }
    EXPECT_EQ(StoreLocation::parse(QStringLiteral("/srv/q")).sqliteFile(), QStringLiteral("/srv/q/quorvel.sqlite"));
    EXPECT_FALSE(isOnNetworkFileSystem(test::scratchDir() + QStringLiteral("/not/made/yet")));
}

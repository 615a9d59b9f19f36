#pragma once

#include "store/storelocation.h"
#include "store/storesession.h"
#include "store/tablecursor.h"

#include <gtest/gtest.h>

#include <memory>

namespace qv::test {

//! A fresh internal database for one test: an SQLite folder, or (in the pg
//! build of the same tests) a new database on the test PostgreSQL server.
class StoreFixture : public ::testing::Test
{
protected:
    void SetUp() override;

    //! Another process's view of the same database (its own connection and locks).
    std::unique_ptr<StoreSession> openOtherSession();
    //! A location that holds nothing yet (a new folder, or a new database on the server).
    StoreLocation emptyLocation(const QString &name);
    bool isPostgres() const { return location.kind() == StoreLocation::Kind::PostgreSQL; }

    //! Inserts one session row and returns its number.
    int addSession(TableCursor &cursor, const QString &user, const QString &group);

    StoreLocation location;
    StoreSession session;
};

} // namespace qv::test

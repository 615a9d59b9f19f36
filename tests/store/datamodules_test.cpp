/*
 * Checks that the security data module cannot open until the workstation's internal data alias is
 * set. Once open, it takes its directories from that alias and hands its session to a report
 * module, so a row posted through one module is found through the other.
 */
#include "store/datamodules.h"
#include "store/storeerror.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QDir>

using namespace qv;

TEST(DataModules, OpenOnTheWorkstationsInternalDataAndShareOneSession)
{
    TBaseData security;
    // Opening before any alias is set must throw with NotConfigured.
    try {
        security.openSession();
        FAIL() << "opened without a configured location";
    } catch (const StoreError &e) {
        EXPECT_EQ(e.code(), StoreErrorCode::NotConfigured);
    }

    const QString dir = test::scratchDir() + QStringLiteral("/internal");
    ASSERT_TRUE(QDir().mkpath(dir));
    QString error;
    ASSERT_TRUE(StoreAliases::set(StoreAliases::internalDataAlias(), dir, &error)) << error.toStdString();
    // The table password is set before the session opens, and it is the one the module then
    // reports for user.db.
    security.setTablePassword(QStringLiteral("secret123"));
    security.openSession();
    EXPECT_EQ(security.dataDirectory(), dir);
    EXPECT_EQ(security.ownSession.netDir(), dir);
    EXPECT_EQ(security.ownSession.privateDir(), QDir::tempPath());
    EXPECT_EQ(security.dModSessionPassword(QStringLiteral("user.db")), QStringLiteral("secret123"));

    TrptFormData reports(security.ownSession);
    reports.RGroupTbl.open();
    reports.RGroupTbl.insert();
    reports.RGroupTbl[QStringLiteral("Report Group")].setString(QStringLiteral("Sales"));
    reports.RGroupTbl[QStringLiteral("Description")].setString(QStringLiteral("Sales reports"));
    reports.RGroupTbl[QStringLiteral("Disabled")].setBoolean(false);
    reports.RGroupTbl.post();
    security.RGroupTbl.open();
    EXPECT_TRUE(security.RGroupTbl.locate(QStringLiteral("Report Group"), QStringLiteral("Sales")));
    EXPECT_EQ(&security.SessTimerTbl.table(), &InternalTables::session());
    EXPECT_EQ(&reports.AliasListTbl.table(), &InternalTables::aliasList());
}

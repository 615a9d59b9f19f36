#pragma once

#include "platform/scriptedpromptservice.h"
#include "session/sessioncontext.h"
#include "store/datamodules.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QDir>

namespace qv::test {

//! A workstation pointed at a fresh internal database in the test's scratch
//! folder, the security data module open on it, and prompts answered from a script.
class ShellFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PromptService::setInstance(&prompts);
        const QString dir = scratchDir() + QStringLiteral("/data");
        QDir().mkpath(dir);
        QString error;
        ASSERT_TRUE(StoreAliases::set(StoreAliases::internalDataAlias(), dir, &error)) << error.toStdString();
        data.openSession();
    }
    void TearDown() override { PromptService::setInstance(nullptr); }

    ScriptedPromptService prompts;
    TBaseData data;
    SessionContext session;
};

} // namespace qv::test

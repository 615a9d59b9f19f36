/*
 * Checks reportUnexpectedException when it is called inside a catch block. It shows the failure
 * through the installed PromptService, with the application title as the caption. The text comes
 * from a std::exception, names out of memory for bad_alloc, and is a fixed phrase for anything
 * else.
 */
#include "platform/errorreport.h"
#include "platform/scriptedpromptservice.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>

using namespace qv;

TEST(ErrorReport, AnUnexpectedExceptionOfAnyKindIsShownWithWhatItSays)
{
    ScriptedPromptService prompts;
    PromptService::setInstance(&prompts);
    struct Case { std::function<void()> raise; QString shown; };
    const Case cases[] = {
        {[] { throw std::runtime_error("the disk is full"); }, "Unexpected failure in an event handler: the disk is full"},
        {[] { throw std::bad_alloc(); }, "Unexpected failure in an event handler: out of memory"},
        {[] { throw 42; }, "Unexpected failure in an event handler: a failure of an unknown kind"},
    };
    for (const Case &c : cases) {
        try {
            c.raise();
        } catch (...) {
            reportUnexpectedException(QStringLiteral("an event handler"));
        }
        ASSERT_FALSE(prompts.asked().isEmpty());
        EXPECT_EQ(prompts.asked().last().text, c.shown);
        EXPECT_EQ(prompts.asked().last().caption, applicationTitle());
    }
    // The global prompt service is cleared so that later tests do not reach this local one.
    PromptService::setInstance(nullptr);
}

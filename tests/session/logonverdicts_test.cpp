// What a refused logon is told, in the logon window and by quorvelctl alike.
#include "session/logonverdicts.h"

#include <gtest/gtest.h>

using namespace qv;
using LogonVerdicts::Refusal;

TEST(LogonVerdicts, EachRefusalHasItsText)
{
    // limit is used only by SessionLimit.
    struct Case { Refusal refusal; int limit; const char *text; };
    const Case cases[] = {
        {Refusal::BadCredentials, 0, "Please check the Name and Password"},
        {Refusal::LastTry, 0, "Last try. Check your Name and Password"},
        {Refusal::Suspended, 0, "Sorry, your access rights have been suspended"},
        {Refusal::Expired, 0, "Your password has expired, please try again"},
        {Refusal::SessionTable, 0, "Sorry, error openning the 'Session' table"},
        {Refusal::SessionLimit, 1, "Sorry, you are only allowed 1 active session"},
        {Refusal::SessionLimit, 2, "Sorry, you are only allowed 2 active sessions"},
        {Refusal::SessionLimit, 0, "Sorry, you are only allowed 0 active session"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LogonVerdicts::text(c.refusal, c.limit), QString::fromLatin1(c.text)) << c.text;
}

// The overload taking a user-check verdict gives the same text as the matching Refusal, and an
// empty text for Accepted.
TEST(LogonVerdicts, ARefusingVerdictOfTheUserCheckReadsAsItsRefusal)
{
    using V = UserAccounts::Verdict;
    EXPECT_EQ(LogonVerdicts::text(V::BadCredentials), LogonVerdicts::text(Refusal::BadCredentials));
    EXPECT_EQ(LogonVerdicts::text(V::Suspended), LogonVerdicts::text(Refusal::Suspended));
    EXPECT_EQ(LogonVerdicts::text(V::Expired), LogonVerdicts::text(Refusal::Expired));
    EXPECT_TRUE(LogonVerdicts::text(V::Accepted).isEmpty());
}

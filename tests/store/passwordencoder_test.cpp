#include "store/passwordencoder.h"

#include <gtest/gtest.h>

using namespace qv;

TEST(PasswordEncoder, LimitsAreExact)
{
    EXPECT_EQ(PasswordEncoder::limit(0), 11625744476115LL);
    EXPECT_EQ(PasswordEncoder::limit(10), 832276867961539492LL);
    for (int i = 1; i <= 10; ++i)
        EXPECT_GT(PasswordEncoder::limit(i), PasswordEncoder::limit(i - 1));
}

TEST(PasswordEncoder, EncodesToTheStoredForm)
{
    struct Case { QString password; QString encoded; };
    const Case cases[] = {
        {QStringLiteral("quorvel1"), QStringLiteral("7BQNH781O13B")},
        {QStringLiteral("abc123"), QStringLiteral("7E7CB42EJNM3")},     // even length: the 5-character salt
        {QStringLiteral("abc1234"), QStringLiteral("88OGOBBL5KF3")},    // odd length: the 4-character salt
        {QStringLiteral("Secret 9"), QStringLiteral("5LAD3NNLQL6F")},
        {QStringLiteral("abc123   "), QStringLiteral("7E7CB42EJNM3")},  // trailing blanks do not count
        {QStringLiteral(""), QStringLiteral("11BB49C")},
        {QStringLiteral("x"), QStringLiteral("187416B")},
        {QStringLiteral("p\u00e4ssw\u00f6rd"), QStringLiteral("B22O40LM5CK0")}, // from its UTF-8 bytes
        {QString(12, QChar(0xff)), QStringLiteral("D7CDA2S6KBQJ")},  // high bytes are unsigned
    };
    for (const Case &c : cases)
        EXPECT_EQ(PasswordEncoder::encode(c.password), c.encoded) << c.password.toStdString();
    EXPECT_NE(PasswordEncoder::encode(QStringLiteral(" abc123")), PasswordEncoder::encode(QStringLiteral("abc123")));
}

/*
 * Checks PasswordEncoder against fixed literal values: limit at both ends of 0..10 and its strict
 * rise between them, encode on edge-case passwords, and trace, which exposes each intermediate of
 * one encoding so a mismatch can be pinned to the salt, byte, product, accumulator, base or digit
 * stage. No expected value is computed by the test, so any change to the algorithm shows up as a
 * failed comparison.
 */
#include "store/passwordencoder.h"

#include <gtest/gtest.h>

using namespace qv;

TEST(PasswordEncoder, LimitsAreExact)
{
    // Only the two ends are pinned exactly; the loop below checks that limit rises strictly at
    // each step from 0 to 10.
    EXPECT_EQ(PasswordEncoder::limit(0), 11625744476115LL);
    EXPECT_EQ(PasswordEncoder::limit(10), 832276867961539492LL);
    for (int i = 1; i <= 10; ++i)
        EXPECT_GT(PasswordEncoder::limit(i), PasswordEncoder::limit(i - 1));
}

TEST(PasswordEncoder, EncodesToTheStoredForm)
{
    // The encoded form is compared as text and its length varies: seven characters for the empty
    // and one-letter passwords, twelve for the rest.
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
    // The password is printed with a failure so the failing case can be told apart.
    for (const Case &c : cases)
        EXPECT_EQ(PasswordEncoder::encode(c.password), c.encoded) << c.password.toStdString();
    // Only trailing blanks are ignored: a leading blank changes the encoding.
    EXPECT_NE(PasswordEncoder::encode(QStringLiteral(" abc123")), PasswordEncoder::encode(QStringLiteral("abc123")));
}

// Each password worked through the algorithm: the salt chosen by its length, the
// 20 bytes of password + salt + password + salt, the four products L(k) x R(k),
// the accumulator (4126583 + the products), the base and the digits.
TEST(PasswordEncoder, WorkedThroughStepByStep)
{
    // One row per password, holding the expected value of each Trace field in the order encoding
    // produces them.
    struct Case
    {
        const char *password;
        const char *salt;
        // Built with an explicit size of 20, so the array holds exactly those bytes.
        QByteArray bytes;
        std::array<quint64, 4> products;
        // Unsigned 64-bit, as four products near 10^16 summed need far more than 32 bits.
        quint64 accumulator;
        int base;
        const char *encoded;
    };
    // Passwords of length 6, 8, 10 and 12 take the five-character salt and those of 7 and 11 the
    // four-character one; for abc123, 6 password bytes + 5 salt + 6 password fill 17, so only the
    // first 3 salt bytes end the 20.
    const Case cases[] = {
        {"abc123", "*(;wJ", QByteArray("\x61\x62\x63\x31\x32\x33\x2a\x28\x3b\x77\x4a\x61\x62\x63\x31\x32\x33\x2a\x28\x3b", 20), {3212392033438698ULL, 2216605171998294ULL, 10407444181121645ULL, 2216605265485958ULL}, 18053046656171178ULL, 25, "7E7CB42EJNM3"},
        {"abc1234", "!k5{", QByteArray("\x61\x62\x63\x31\x32\x33\x34\x21\x6b\x35\x7b\x61\x62\x63\x31\x32\x33\x34\x21\x6b", 20), {5817455732161716ULL, 1832447071247958ULL, 10448219279947815ULL, 1832447120028806ULL}, 19930569207512878ULL, 25, "88OGOBBL5KF3"},
        {"secret12", "*(;wJ", QByteArray("\x73\x65\x63\x72\x65\x74\x31\x32\x2a\x28\x3b\x77\x4a\x73\x65\x63\x72\x65\x74\x31", 20), {6219974157935199ULL, 5485480996119135ULL, 15630712850216080ULL, 5485480581621640ULL}, 32821648590018637ULL, 27, "5OB3LPQ0160J"},
        {"Pass word9", "*(;wJ", QByteArray("\x50\x61\x73\x73\x20\x77\x6f\x72\x64\x39\x2a\x28\x3b\x77\x4a\x50\x61\x73\x73\x20", 20), {4119306816956144ULL, 10102444440657888ULL, 1773756371513156ULL, 10102444714754413ULL}, 26097952348008184ULL, 25, "ANGADCKAMD29"},
        {"Zz9!zz", "*(;wJ", QByteArray("\x5a\x7a\x39\x21\x7a\x7a\x2a\x28\x3b\x77\x4a\x5a\x7a\x39\x21\x7a\x7a\x2a\x28\x3b", 20), {2161045565743812ULL, 5393606129155882ULL, 8963705896335981ULL, 5393605473822756ULL}, 21911963069185014ULL, 25, "94J260I72L0E"},
        {"quorvel1", "*(;wJ", QByteArray("\x71\x75\x6f\x72\x76\x65\x6c\x31\x2a\x28\x3b\x77\x4a\x71\x75\x6f\x72\x76\x65\x6c", 20), {13638755695048470ULL, 6056850279741206ULL, 15630712850216080ULL, 6056849657489970ULL}, 41383168486622309ULL, 27, "7BQNH781O13B"},
        {"12345abcdef", "!k5{", QByteArray("\x31\x32\x33\x34\x35\x61\x62\x63\x64\x65\x66\x21\x6b\x35\x7b\x31\x32\x33\x34\x35", 20), {3053610892653507ULL, 5407026456270585ULL, 1226569841367156ULL, 5407026981319563ULL}, 15094234175737394ULL, 25, "686LE84EM4KJ"},
        {"x1x2x3x4x5x6", "*(;wJ", QByteArray("\x78\x31\x78\x32\x78\x33\x78\x34\x78\x35\x78\x36\x2a\x28\x3b\x77\x4a\x78\x31\x78", 20), {6669739976763456ULL, 6878543995515584ULL, 3262177570148824ULL, 6878543202267230ULL}, 23689004748821677ULL, 25, "9N9N6DB6OEH2"},
        {"Hello World!", "*(;wJ", QByteArray("\x48\x65\x6c\x6c\x6f\x20\x57\x6f\x72\x6c\x64\x21\x2a\x28\x3b\x77\x4a\x48\x65\x6c", 20), {12922147791037504ULL, 14596268343928408ULL, 1226003974998040ULL, 14596267783048000ULL}, 43340687897138535ULL, 27, "7LDFH81DEBML"},
        {"new2pass", "*(;wJ", QByteArray("\x6e\x65\x77\x32\x70\x61\x73\x73\x2a\x28\x3b\x77\x4a\x6e\x65\x77\x32\x70\x61\x73", 20), {6402283907911200ULL, 15156082407444000ULL, 15630712850216080ULL, 15156082090969098ULL}, 52345161260666961ULL, 27, "9B6AMEJ7HDOF"},
        {"S3cure", "*(;wJ", QByteArray("\x53\x33\x63\x75\x72\x65\x2a\x28\x3b\x77\x4a\x53\x33\x63\x75\x72\x65\x2a\x28\x3b", 20), {7635316209640350ULL, 5054781731525910ULL, 7627719751072365ULL, 5054781010641183ULL}, 25372598707006391ULL, 25, "AG16LE7ENA5G"},
    };
    // Each field is compared separately and labelled with the password, so a mismatch shows the
    // first stage that went wrong.
    for (const Case &c : cases) {
        // These passwords are plain ASCII, so fromLatin1 gives the same bytes as their UTF-8 form.
        const PasswordEncoder::Trace t = PasswordEncoder::trace(QString::fromLatin1(c.password));
        EXPECT_EQ(t.salt, QByteArray(c.salt)) << c.password;
        EXPECT_EQ(t.bytes, c.bytes) << c.password;
        EXPECT_EQ(t.products, c.products) << c.password;
        EXPECT_EQ(t.accumulator, c.accumulator) << c.password;
        EXPECT_EQ(t.base, c.base) << c.password;
        EXPECT_EQ(t.encoded, QString::fromLatin1(c.encoded)) << c.password;
    }
}

#include "printengine/model/lineends.h"

#include <gtest/gtest.h>

using namespace qv::pe;

TEST(LineEnds, EveryLineEndBecomesCrLfAndTheTrailingOnesAsAsked)
{
    const struct
    {
        const char16_t *text;
        const char16_t *kept;    // TrailingLineEnds::Keep, as INI texts are stored
        const char16_t *dropped; // TrailingLineEnds::Drop, as formulas and queries are kept
    } cases[] = {
        {u"", u"", u""},
        {u"a", u"a", u"a"},
        {u"a\nb", u"a\r\nb", u"a\r\nb"},
        {u"a\rb", u"a\r\nb", u"a\r\nb"},
        {u"a\r\nb", u"a\r\nb", u"a\r\nb"},
        {u"a\n\rb", u"a\r\n\r\nb", u"a\r\n\r\nb"},       // LF then CR: two line ends
        {u"a\n\nb", u"a\r\n\r\nb", u"a\r\n\r\nb"},       // an empty line stays
        {u"a\n", u"a\r\n", u"a"},
        {u"a\r\n\r\n", u"a\r\n\r\n", u"a"},
        {u"x\ry\r\nz\n\n", u"x\r\ny\r\nz\r\n\r\n", u"x\r\ny\r\nz"},
        {u"\n\r\n", u"\r\n\r\n", u""},
        {u"\r\n\r\n", u"\r\n\r\n", u""},
    };
    for (const auto &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(toCrLf(text, TrailingLineEnds::Keep), QString::fromUtf16(c.kept)) << text.toStdString();
        EXPECT_EQ(toCrLf(text, TrailingLineEnds::Drop), QString::fromUtf16(c.dropped)) << text.toStdString();
        // Converted once, a text stays as it is.
        EXPECT_EQ(toCrLf(toCrLf(text, TrailingLineEnds::Keep), TrailingLineEnds::Keep), QString::fromUtf16(c.kept));
    }
    EXPECT_TRUE(toCrLf(QString(), TrailingLineEnds::Drop).isNull()) << "a text that is not there stays so";
    EXPECT_FALSE(toCrLf(QStringLiteral("\n"), TrailingLineEnds::Drop).isNull());
}

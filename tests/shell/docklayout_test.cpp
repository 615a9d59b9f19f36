/*
 * Tests DockLayout's check on the stored word of each dock site and its decoding of all three
 * words together, both driven by tables of cases.
 */
#include "shell/docklayout.h"

#include <gtest/gtest.h>

using namespace qv;

TEST(DockLayout, ValidWords)
{
    struct Case { qint32 word; int site; bool valid; };
    const Case cases[] = {
        {5120, 0, true},   {1025, 1, true},    {6146, 2, true},  {14338, 2, true},  {1026, 2, true}, // bottom by width
        {2048, 0, false},  {2049, 1, false},   {14338, 0, false}, // bit 11 on a side site
        {1, 0, false},     {0, 2, false},      {1023, 0, false},  {14339, 2, false},
        {3072, 2, false},  {1024 + 16, 0, false}, {1024 + 16384, 0, false}, {-5120, 0, false},
    };
    // In every valid case the low two bits equal the site index. Either 1024 or 2048 is set but
    // never both, 2048 appears only at site 2, and a negative word fails.
    for (const Case &c : cases)
        EXPECT_EQ(DockLayout::isValid(c.word, c.site), c.valid) << c.word << " at " << c.site;
}

TEST(DockLayout, DecodingClaimsEachCentreOnceAndRewritesTheWords)
{
    struct Case { const char *name; DockLayout::Words stored; DockLayout::Words words; int report; int access; };
    const Case cases[] = {
        {"first-run", {1, 1, 0}, {1024, 1025, 2050}, -1, -1},
        {"left-wins", {5120, 0, 6146}, {5120, 1025, 2050}, 0, -1},
        {"bit-11-on-left-is-0", {2048 + 4096, 1025 + 4096, 0}, {1024, 5121, 2050}, 1, -1},
        {"both-centres", {1024 + 8192, 1025 + 4096 + 8192, 2050}, {9216, 5121, 2050}, 1, 0},
        {"bottom-only", {0, 0, 2048 + 8192}, {1024, 1025, 10242}, -1, 2},
        {"index-bits-rewritten", {1024 + 3 + 4096, 0, 0}, {5120, 1025, 2050}, 0, -1},
    };
    // decode replaces an invalid word with its site's first-run word, 1024, 1025 or 2050. A centre
    // flag found on two sites stays only on the lower-numbered one, as left-wins and both-centres
    // show.
    for (const Case &c : cases) {
        const DockLayout::Decoded decoded = DockLayout::decode(c.stored);
        EXPECT_EQ(decoded.words, c.words) << c.name;
        EXPECT_EQ(decoded.reportCentreSite, c.report) << c.name;
        EXPECT_EQ(decoded.accessCentreSite, c.access) << c.name;
    }
}

/*
 * Tests YamlDocument::parse and the YamlNode tree it returns. The checks cover node kinds, line
 * and column marks that count from 0, lookup by key and index, iteration, and duplicate keys kept
 * in document order. Aliases must be resolved to their anchored node. parse must throw YamlError
 * for a self-referencing or unknown alias, for nesting past the depth limit, for a syntax error,
 * and for aliases that push the expanded size past a byte budget.
 */
#include "printengine/model/yamldocument.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qv::pe;

TEST(YamlDocument, MarksKindsAndLookups)
{
    const YamlNode root = YamlDocument::parse("a: 1\nb:\n  - x\n  - {c: ~, d: ''}\n");
    ASSERT_TRUE(root.IsMap());
    EXPECT_EQ(root.size(), 2u);
    EXPECT_EQ(root["a"].Scalar(), "1");
    EXPECT_EQ(root["a"].Mark().line, 0);
    EXPECT_EQ(root["a"].Mark().column, 3);
    const YamlNode b = root["b"];
    ASSERT_TRUE(b.IsSequence());
    EXPECT_EQ(b.Mark().line, 2);
    EXPECT_EQ(b.Mark().column, 2);
    // The flow mapping of the second item is marked at its '{', column 4.
    EXPECT_EQ(b[std::size_t(1)].Mark().column, 4);
    EXPECT_TRUE(b[std::size_t(1)]["c"].IsNull());
    // Null and empty are kept apart, so a loader can tell "~" from ''.
    EXPECT_TRUE(b[std::size_t(1)]["d"].IsScalar()); // quoted empty text is not null
    // A missing key gives an undefined node that is false in a condition and carries mark line -1.
    EXPECT_FALSE(root["missing"]);
    EXPECT_FALSE(b[std::size_t(9)].IsDefined());
    EXPECT_EQ(root["missing"].Mark().line, -1);
    // A document with only a comment parses to a null root rather than throwing.
    EXPECT_TRUE(YamlDocument::parse("# only a comment\n").IsNull());

    std::vector<std::string> items;
    for (const YamlNode &n : b)
        items.push_back(n.IsScalar() ? n.Scalar() : "map");
    EXPECT_EQ(items, (std::vector<std::string>{"x", "map"}));
}

TEST(YamlDocument, DuplicateKeysKeptInOrder)
{
    const YamlNode root = YamlDocument::parse("k: 1\nj: 2\nk: 3\n");
    std::vector<std::string> keys;
    for (auto it = root.begin(); it != root.end(); ++it)
        keys.push_back(it->first.Scalar() + "=" + it->second.Scalar() + "@" + std::to_string(it->first.Mark().line));
    EXPECT_EQ(keys, (std::vector<std::string>{"k=1@0", "j=2@1", "k=3@2"}));
    // Lookup by key returns the first of duplicate keys, while iteration still yields every pair
    // with its own mark.
    EXPECT_EQ(root["k"].Scalar(), "1");
}

TEST(YamlDocument, AliasesResolved)
{
    const YamlNode root = YamlDocument::parse("a: &x [1, 2]\nb: *x\n");
    // is() compares node identity: the alias is the anchored list itself, not a copy of its text.
    EXPECT_TRUE(root["b"].is(root["a"]));
    EXPECT_EQ(root["b"][std::size_t(1)].Scalar(), "2");
}

TEST(YamlDocument, Refusals)
{
    const auto refusal = [](const std::string &text) -> YamlError {
        try {
            // The second argument is the nesting limit, set to 8 here so the limit can be reached
            // in a short text.
            YamlDocument::parse(text, 8);
        } catch (const YamlError &e) {
            return e;
        }
        ADD_FAILURE() << "accepted: " << text;
        // The fallback only gives the lambda something to return after the failure has been
        // recorded.
        return YamlError("", {});
    };
    YamlError self = refusal("a: &t [*t]\n");
    EXPECT_EQ(self.mark().line, 0);
    EXPECT_EQ(self.mark().column, 7);
    EXPECT_NE(std::string(self.what()).find("refers to the node it is part of"), std::string::npos);

    YamlError deep = refusal("a: [[[[[[[[]]]]]]]]\n"); // root mapping and 8 lists: one level too many
    // Column 10, counted from 0, is the eighth '[', the one that makes nine levels with the root
    // mapping.
    EXPECT_EQ(deep.mark().column, 10);
    EXPECT_NE(std::string(deep.what()).find("nesting deeper than 8 levels"), std::string::npos);
    // Seven lists plus the root mapping make exactly 8 levels, which is allowed.
    EXPECT_NO_THROW(YamlDocument::parse("a: [[[[[[[]]]]]]]\n", 8));

    YamlError syntax = refusal("a: [1, 2\n");
    EXPECT_EQ(syntax.mark().line, 1);
    EXPECT_NE(std::string(syntax.what()).find("did not find expected ',' or ']'"), std::string::npos);
    EXPECT_NE(std::string(refusal("a: *nope\n").what()).find("unknown anchor \"nope\""), std::string::npos);
}

TEST(YamlDocument, AliasesCountAtTheirExpandedSize)
{
    // Mapping 16, "a" 17, "abc" 19, "b" 17, list 16: 85 bytes; each alias adds 19.
    const std::string text = "a: &x abc\nb: [*x, *x]\n";
    // The third argument is the byte budget: 85 for the plain nodes plus 2 × 19 for the aliases
    // gives 123, which fits.
    EXPECT_NO_THROW(YamlDocument::parse(text, 8, 123));
    try {
        YamlDocument::parse(text, 8, 122);
        ADD_FAILURE() << "accepted beyond the budget";
    } catch (const YamlError &e) {
        EXPECT_EQ(e.mark().line, 1);
        // The first alias brings the total to 104 and the second to 123, past 122, so the mark is
        // the second '*' at column 8.
        EXPECT_EQ(e.mark().column, 8);
        EXPECT_NE(std::string(e.what()).find("alias \"x\" takes the document beyond 122 bytes of expanded text"), std::string::npos)
            << e.what();
    }
    // A list of aliases to a list counts the whole list each time.
    EXPECT_THROW(YamlDocument::parse("a: &l [abcdefgh, abcdefgh]\nb: [*l, *l, *l]\n", 8, 200), YamlError);
    EXPECT_NO_THROW(YamlDocument::parse("a: &l [abcdefgh, abcdefgh]\nb: [*l, *l, *l]\n", 8, 400));
}

/*
 * Tests of iniFile, the document type behind stored setups, checked through its text form and its
 * accessors. A table of inputs pins down the parse: CR, LF and CR LF line ends, trimming, ";" and
 * "//" comments, headers, ASCII case folding, and merging of repeated sections and keys. The
 * serialised form uses CR LF and puts an empty line between sections. Further tests cover getInt,
 * getBool and getString, and edits through setValue, setLine, removeEntry, addSection,
 * removeSection and copySection, whose emptied slots are reused. The last tests cover values that
 * setValue must protect, large and random texts, the report of dropped lines, and utf8Size.
 */
#include "engine/inifile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {

// CR, LF and NUL are turned into visible two-character escapes, so a failure message shows where
// line ends and NULs sit. For example, "a\r\n" prints as a\r\n.
std::string show(const QString &text)
{
    QString s = text;
    s.replace(u'\r', QStringLiteral("\\r")).replace(u'\n', QStringLiteral("\\n")).replace(QChar(0), QStringLiteral("\\0"));
    return s.toStdString();
}

// Parse, then serialise: the round trip that the first test compares against its expected text.
QString serialised(const QString &text)
{
    return iniFile(text).text();
}

} // namespace

TEST(IniText, ParsesAndSerialisesByTheRules)
{
    const QString nul(QChar(0));
    const QString surrogate(QChar(0xD800));
    // In each row the input is parsed and serialised. For example, "x=1\r\n[A]\r\ny=2" loses x=1
    // because it comes before any header. "[A]\nk=1\n[a]\nk=2\nj=3" keeps the first spelling "A"
    // and the last value k=2. In "[A]\r\nx\r\n=y\r\nk=", the line without "=" and the line with an
    // empty key both go, while "k=" stays with an empty value.
    const struct
    {
        QString input;
        QString expected;
    } table[] = {
        {iniFile::defaultText(), u"[Report]\r\nSelectReportDates=0\r\n"_s},
        {u"x=1\r\n[A]\r\ny=2"_s, u"[A]\r\ny=2\r\n"_s},
        {u"[A]\r\nk = v"_s, u"[A]\r\nk = v\r\n"_s},
        {u"[A]\nk=1\n[a]\nk=2\nj=3"_s, u"[A]\r\nk=2\r\nj=3\r\n"_s},
        {u"[A]\r\n  // note\r\nk=a//b"_s, u"[A]\r\nk=a\r\n"_s},
        {u"[A]\r\nx\r\n=y\r\nk="_s, u"[A]\r\nk=\r\n"_s},
        // Breaks: CR, LF, runs of them; blank lines vanish.
        {u"\r\r\n\n[A]\r\r\r\na=1\n\n\nb=2\r[B]"_s, u"[A]\r\na=1\r\nb=2\r\n\r\n[B]\r\n"_s},
        // Trimming codes 32 and lower (tab, NUL, 0x1F) at both ends; not inside.
        {u"\t [A] \t\r\n\x1f a b=c d \t"_s + nul, u"[A]\r\na b=c d\r\n"_s},
        // Comments: ";" and "//" first; ";" elsewhere is plain text.
        {u"[A]\r\n;k=1\r\n  ;x=2\r\n//y=3\r\nz=a;b\r\nw=1 // c"_s, u"[A]\r\nz=a;b\r\nw=1\r\n"_s},
        // "//" at the second character cuts to one character: dropped.
        {u"[A]\r\nk//=1\r\nq=1/2\r\n[B]//c"_s, u"[A]\r\nq=1/2\r\n\r\n[B]\r\n"_s},
        // Lines of one character; "[]" dropped; "[ x ]" keeps its blanks.
        {u"[A]\r\n=\r\n[]\r\n[ Report ]\r\na=b"_s, u"[A]\r\n\r\n[ Report ]\r\na=b\r\n"_s},
        // "[a=b" is an entry; "[x]y" and "a[b]" are neither headers nor entries.
        {u"[A]\r\n[a=b\r\n[x]y\r\na[b]"_s, u"[A]\r\n[a=b\r\n"_s},
        // Headers with brackets inside keep everything between first and last character.
        {u"[[A]]\r\nk=v=w\r\n[a]b]\r\nk2=x"_s, u"[[A]]\r\nk=v=w\r\n\r\n[a]b]\r\nk2=x\r\n"_s},
        // Repeated key keeps its first slot and takes the last value; keys fold case.
        {u"[A]\r\nK=1\r\nj=2\r\nk=3"_s, u"[A]\r\nK=3\r\nj=2\r\n"_s},
        // A repeated header merges, whatever comes between.
        {u"[A]\r\na=1\r\n[B]\r\nb=1\r\n[a]\r\nc=1"_s, u"[A]\r\na=1\r\nc=1\r\n\r\n[B]\r\nb=1\r\n"_s},
        // Only non-ASCII letters compare exactly.
        {u"[\u00c9]\r\na=1\r\n[\u00e9]\r\nb=1"_s, u"[\u00c9]\r\na=1\r\n\r\n[\u00e9]\r\nb=1\r\n"_s},
        // Empty sections; header lines alone.
        {u"[A]\r\n[B]\r\n[C]"_s, u"[A]\r\n\r\n[B]\r\n\r\n[C]\r\n"_s},
        // Empty documents.
        {QString(), QString()},
        {iniFile::emptyText(), QString()},
        {iniFile::emptyTextCapital(), QString()},
        {u"k=v\r\nno header"_s, QString()},
        // NUL inside a line and odd characters are kept as they are.
        {u"[A"_s + nul + u"]\r\nk"_s + nul + u"=v\uFFFD"_s + surrogate, u"[A"_s + nul + u"]\r\nk"_s + nul + u"=v\uFFFD"_s + surrogate + u"\r\n"_s},
    };
    // Both sides go through show, so a difference in CR, LF or NUL is visible in the message.
    for (const auto &row : table)
        EXPECT_EQ(show(serialised(row.input)), show(row.expected)) << "input: " << show(row.input);
}

TEST(IniText, KeysAndValuesAreTakenExactly)
{
    iniFile doc(u"[A]\r\nk = v\r\nK2=x"_s);
    // Lookup folds case, so "a" finds the section. name() still gives the spelling from the text.
    const iniSection *a = doc.findSection(u"a");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->name(), u"A"_s);
    EXPECT_EQ(a->document(), &doc);
    // Blanks around "=" belong to the key and the value. "k = v" has the key "k " and the value "
    // v", so "k" alone finds nothing.
    EXPECT_EQ(a->findEntry(u"k"), nullptr);
    ASSERT_TRUE(a->findEntry(u"k "));
    EXPECT_EQ(a->findEntry(u"K ")->value(), u" v"_s);
    EXPECT_EQ(a->findEntry(u"k2")->key(), u"K2"_s);
    // Blanks are never trimmed from a lookup name. " A" is a different name from "A".
    EXPECT_EQ(doc.findSection(u" A"), nullptr);
    // sectionAt counts from 1. A header's inner blanks are kept in the name.
    EXPECT_EQ(iniFile(u"[ Report ]\r\na=b"_s).sectionAt(1)->name(), u" Report "_s);
}

TEST(IniText, SetLineGivesAbsentThenEmptyValues)
{
    iniSection free(u"F"_s);
    EXPECT_EQ(free.document(), nullptr);
    // A section made on its own belongs to no document. A line without "=" gives an entry with no
    // value, written back as just the key.
    iniEntry *flag = free.setLine(u"flag");
    EXPECT_FALSE(flag->hasValue());
    EXPECT_EQ(iniSection::entryText(flag), u"flag"_s);
    // The same key in other case returns the same entry. With no "=" given again, the entry now
    // has an empty value and is written as "flag=".
    EXPECT_EQ(free.setLine(u"FLAG"), flag);
    EXPECT_TRUE(flag->hasValue());
    EXPECT_EQ(iniSection::entryText(flag), u"flag="_s);
    // The split is at the first "=" and nothing is trimmed: the key is " a " and the value " b = c
    // ".
    free.setLine(u" a = b = c ");
    EXPECT_EQ(free.findEntry(u" A ")->value(), u" b = c "_s);
    // setLine accepts an empty key, although the parse drops such a line. The section now holds
    // three entries: "flag", " a " and "".
    free.setLine(u"=v");
    EXPECT_EQ(free.findEntry(u"")->value(), u"v"_s);
    EXPECT_EQ(free.entryCount(), 3);

    iniFile doc(u"[A]\r\nflag=1"_s);
    // On an entry that had a value, setLine without "=" leaves it with an empty value.
    doc.findSection(u"A")->setLine(u"flag");
    doc.findSection(u"A")->setLine(u"bare");
    EXPECT_EQ(doc.text(), u"[A]\r\nflag=\r\nbare\r\n"_s);
    // An entry without a value does not survive a re-parse.
    EXPECT_EQ(iniFile(doc).text(), u"[A]\r\nflag=\r\n"_s);
}

TEST(IniText, GetIntReadsLikeAtol)
{
    iniFile doc(u"[A]\r\nk=\r\nn=12abc\r\nb=  \t-42x\r\np=+7\r\ns=-\r\nx=abc\r\nbig=99999999999999999999999\r\nneg=-99999999999999999999999"_s);
    doc.findSection(u"A")->setLine(u"bare");
    // An entry with an empty value reads as 0, not as the default. Only a missing section, a
    // missing key or an entry with no value gives the default.
    EXPECT_EQ(doc.getInt(u"A", u"k", 5), 0);
    EXPECT_EQ(doc.getInt(u"a", u"N", 5), 12);
    EXPECT_EQ(doc.getInt(u"A", u"b", 5), -42);
    EXPECT_EQ(doc.getInt(u"A", u"p", 5), 7);
    // A sign with no digits after it gives 0. Digits beyond the long range saturate at LONG_MAX or
    // LONG_MIN instead of wrapping.
    EXPECT_EQ(doc.getInt(u"A", u"s", 5), 0);
    EXPECT_EQ(doc.getInt(u"A", u"x", 5), 0);
    EXPECT_EQ(doc.getInt(u"A", u"big", 5), LONG_MAX);
    EXPECT_EQ(doc.getInt(u"A", u"neg", 5), LONG_MIN);
    EXPECT_EQ(doc.getInt(u"A", u"bare", 5), 5);
    EXPECT_EQ(doc.getInt(u"A", u"missing", 5), 5);
    EXPECT_EQ(doc.getInt(u"B", u"k", 5), 5);
}

TEST(IniText, GetBoolIsTrueUnlessTheValueBeginsWithZero)
{
    iniFile doc(u"[A]\r\nk=\r\nn=n\r\nz=0\r\nzz=01\r\nsz= 0\r\none=1"_s);
    doc.findSection(u"A")->setLine(u"bare");
    // Only a value whose first character is '0' reads as false. An empty value and "n" read as
    // true.
    EXPECT_TRUE(doc.getBool(u"A", u"k", false));
    EXPECT_TRUE(doc.getBool(u"A", u"n", false));
    EXPECT_FALSE(doc.getBool(u"A", u"z", true));
    EXPECT_FALSE(doc.getBool(u"A", u"zz", true));
    // " 0" reads as true because its first character is the blank, not the '0'.
    EXPECT_TRUE(doc.getBool(u"A", u"sz", false));
    EXPECT_TRUE(doc.getBool(u"A", u"one", false));
    EXPECT_FALSE(doc.getBool(u"A", u"bare", false));
    // A missing key or section gives the default, as with getInt.
    EXPECT_TRUE(doc.getBool(u"A", u"missing", true));
    EXPECT_FALSE(doc.getBool(u"B", u"z", false));
}

TEST(IniText, GetStringCutsToCapacityAndListsKeys)
{
    iniFile doc(u"[A]\r\nk=abcdefgh\r\ne=\r\n[Empty]"_s);
    doc.findSection(u"A")->setLine(u"bare");
    // The capacity counts a terminator, as with a C buffer, so at most capacity − 1 characters
    // come back. 5 gives "abcd", and 1 or 0 give nothing.
    EXPECT_EQ(doc.getString(u"A", u"k"_s, u"d"_s, 5), u"abcd"_s);
    EXPECT_EQ(doc.getString(u"A", u"k"_s, u"d"_s, 100), u"abcdefgh"_s);
    EXPECT_EQ(doc.getString(u"A", u"k"_s, u"d"_s, 1), QString());
    EXPECT_EQ(doc.getString(u"A", u"k"_s, u"d"_s, 0), QString());
    // An empty value, and an entry with no value, both give an empty string rather than the
    // default.
    EXPECT_EQ(doc.getString(u"A", u"e"_s, u"dflt"_s, 99), QString());
    EXPECT_EQ(doc.getString(u"A", u"bare"_s, u"dflt"_s, 99), QString());
    // The default is cut by the same rule, so capacity 5 gives "defa".
    EXPECT_EQ(doc.getString(u"A", u"none"_s, u"default"_s, 5), u"defa"_s);
    EXPECT_EQ(doc.getString(u"Z", u"k"_s, u"default"_s, 99), u"default"_s);
    EXPECT_EQ(doc.getString(u"A", QString(), u"default"_s, 99), u"default"_s); // empty key is a key
    // A nullopt key asks for the list of keys. A missing section still gives the default.
    EXPECT_EQ(doc.getString(u"Z", std::nullopt, u"default"_s, 99), u"default"_s);
    // An existing section without entries lists nothing, and that nothing replaces the default.
    EXPECT_EQ(doc.getString(u"Empty", std::nullopt, u"default"_s, 99), QString());

    // Each key in the list is followed by kKeyListSeparator, which is NUL here, as the expected
    // list further down shows.
    const QChar s = iniFile::kKeyListSeparator;
    const QString full = u"k"_s + s + u"e"_s + s + u"bare"_s + s; // 9 characters
    // The list comes back whole only when it fits with one more terminator: 9 + 1 ≤ 10. Otherwise
    // exactly capacity − 2 characters come back, cut even inside a key. So 9 gives 7 characters, 6
    // gives 4, 5 gives 3, 3 gives 1 and 2 gives none.
    EXPECT_EQ(show(doc.getString(u"a", std::nullopt, {}, 99)), show(full));
    EXPECT_EQ(show(doc.getString(u"A", std::nullopt, {}, 10)), show(full));
    EXPECT_EQ(show(doc.getString(u"A", std::nullopt, {}, 9)), show(full.left(7))); // "bare" cut to "ba"
    EXPECT_EQ(show(doc.getString(u"A", std::nullopt, {}, 6)), show(full.left(4))); // ends just after e's separator
    EXPECT_EQ(show(doc.getString(u"A", std::nullopt, {}, 5)), show(full.left(3))); // separator cut, "bare" not listed
    EXPECT_EQ(show(doc.getString(u"A", std::nullopt, {}, 3)), show(full.left(1)));
    EXPECT_EQ(show(doc.getString(u"A", std::nullopt, {}, 2)), QString().toStdString());
}

TEST(IniText, SlotsKeepTheirPlaceAndAreReused)
{
    iniFile doc(u"[A]\r\na=1\r\nb=2\r\nc=3\r\n[B]\r\n[C]"_s);
    iniSection *a = doc.findSection(u"A");
    // Removal folds case and leaves a hole. entryAt and entryCount skip holes, so index 0 is now
    // b.
    a->removeEntry(u"A");
    EXPECT_EQ(a->entryCount(), 2);
    EXPECT_EQ(a->entryAt(0)->key(), u"b"_s);
    // A new key takes the first empty slot, which is a's, so n comes before b.
    doc.setValue(u"A"_s, u"n"_s, u"4"_s);
    EXPECT_EQ(doc.text(), u"[A]\r\nn=4\r\nb=2\r\nc=3\r\n\r\n[B]\r\n\r\n[C]\r\n"_s);

    // setValue re-adds in the first empty slot: normally the one it just emptied.
    doc.setValue(u"a"_s, u"C"_s, u"x"_s);
    EXPECT_EQ(a->entryAt(2)->key(), u"C"_s);
    a->removeEntry(u"n");
    // After n is removed, slot 0 is the first empty one, so c moves in front of b. The key list
    // then reads c, b.
    doc.setValue(u"A"_s, u"c"_s, u"y"_s);
    EXPECT_EQ(doc.getString(u"A", std::nullopt, {}, 99), u"c"_s + QChar(0) + u"b"_s + QChar(0));
    // Without a value the key goes; without section or key nothing happens.
    doc.setValue(u"A"_s, u"b"_s, std::nullopt);
    doc.setValue(std::nullopt, u"c"_s, std::nullopt);
    doc.setValue(u"A"_s, std::nullopt, std::nullopt);
    doc.setValue(u"Nowhere"_s, u"k"_s, u"v"_s);
    EXPECT_EQ(doc.findSection(u"Nowhere"), nullptr);
    // An empty value is kept as "e=" and fills the slot that b left.
    doc.setValue(u"A"_s, u"e"_s, QString());
    EXPECT_EQ(doc.text(), u"[A]\r\nc=y\r\ne=\r\n\r\n[B]\r\n\r\n[C]\r\n"_s);

    // Indexes below 1 give the first section, and past the end gives nullptr. entryAt counts from
    // 0 and gives nullptr for any index out of range.
    EXPECT_EQ(doc.sectionAt(0), doc.sectionAt(1));
    EXPECT_EQ(doc.sectionAt(-3)->name(), u"A"_s);
    EXPECT_EQ(doc.sectionAt(3)->name(), u"C"_s);
    EXPECT_EQ(doc.sectionAt(4), nullptr);
    EXPECT_EQ(a->entryAt(0)->key(), u"c"_s);
    EXPECT_EQ(a->entryAt(2), nullptr);
    EXPECT_EQ(a->entryAt(-1), nullptr);

    // Section holes are skipped when counting, so C is second after B is removed.
    doc.removeSection(u"b");
    EXPECT_EQ(doc.sectionAt(2)->name(), u"C"_s);
    // Adding a name that already exists in other case returns the existing section.
    EXPECT_EQ(doc.addSection(u"c"_s), doc.sectionAt(2));
    iniSection *d = doc.addSection(u"D"_s, 8);
    EXPECT_EQ(d->document(), &doc);
    // D lands in the slot that B emptied, so it is written between A and C.
    EXPECT_EQ(doc.text(), u"[A]\r\nc=y\r\ne=\r\n\r\n[D]\r\n\r\n[C]\r\n"_s);
    doc.removeSection(u"A");
    doc.removeSection(u"D");
    doc.removeSection(u"C");
    // Removing a section that is already gone changes nothing. With every section gone the text is
    // empty.
    doc.removeSection(u"C");
    EXPECT_EQ(doc.sectionAt(1), nullptr);
    EXPECT_EQ(doc.text(), QString());
}

TEST(IniText, CopySectionOverwritesSameKeysAndKeepsOthers)
{
    iniFile from(u"[Run]\r\na=1\r\nb=\r\n"_s);
    iniSection *run = from.findSection(u"run");
    run->setLine(u"c");
    iniFile to(u"[X]\r\nx=1\r\n[RUN]\r\nz=9\r\nB=old\r\nC=old"_s);
    // A matching key keeps the target's spelling and slot but takes the source's value. Both b's
    // empty value and c's missing value end up as "". Keys new to the target, such as a, go at the
    // end, and z stays untouched.
    iniSection *copied = to.copySection(run);
    EXPECT_EQ(copied, to.findSection(u"Run"));
    EXPECT_EQ(to.text(), u"[X]\r\nx=1\r\n\r\n[RUN]\r\nz=9\r\nB=\r\nC=\r\na=1\r\n"_s);
    EXPECT_EQ(to.copySection(nullptr), nullptr);

    iniFile fresh(iniFile::emptyText());
    // Into a document without that section, the copy keeps c with no value, so it is written
    // without "=".
    fresh.copySection(run);
    EXPECT_EQ(fresh.text(), u"[Run]\r\na=1\r\nb=\r\nc\r\n"_s);
    // Onto itself: nothing moves; an absent value becomes empty.
    from.copySection(run);
    EXPECT_EQ(from.text(), u"[Run]\r\na=1\r\nb=\r\nc=\r\n"_s);

    iniSection free(u"Free"_s);
    free.setLine(u"k=v");
    // The copy belongs to the target document, and the source section stays free.
    EXPECT_EQ(fresh.copySection(&free)->document(), &fresh);
    EXPECT_EQ(free.document(), nullptr);
}

TEST(IniText, CopiesSerialiseAndParse)
{
    iniFile doc(u"[A]\r\na=1\r\nb=2\r\n[B]\r\nc=3"_s);
    doc.findSection(u"A")->removeEntry(u"a");
    doc.findSection(u"A")->setLine(u"bare");
    iniFile copy(doc);
    // Copying behaves like a re-parse of the text. The valueless "bare" goes, and so does the hole
    // that a left.
    EXPECT_EQ(copy.text(), u"[A]\r\nb=2\r\n\r\n[B]\r\nc=3\r\n"_s);
    EXPECT_EQ(copy.findSection(u"A")->document(), &copy);
    copy.findSection(u"A")->setLine(u"z=1");
    // With no hole left, the new key takes the next index after b.
    EXPECT_EQ(copy.findSection(u"A")->entryAt(1)->key(), u"z"_s); // holes are gone
    copy = doc;
    EXPECT_EQ(copy.text(), u"[A]\r\nb=2\r\n\r\n[B]\r\nc=3\r\n"_s);
    iniFile moved(std::move(copy));
    // A moved document's sections point to the new object.
    EXPECT_EQ(moved.findSection(u"B")->document(), &moved);
    // Re-parsing serialised text gives an equal document.
    EXPECT_EQ(iniFile(moved.text()).text(), moved.text());
}

TEST(IniText, MultiLineTextCrossesTheBoundaryWithCrLf)
{
    // LF, lone CR and CR LF each become one CR LF. With Keep, the trailing CR becomes a CR LF as
    // well.
    EXPECT_EQ(pe::toCrLf(u"a\nb\rc\r\nd\n\ne\r", pe::TrailingLineEnds::Keep), u"a\r\nb\r\nc\r\nd\r\n\r\ne\r\n"_s);
    EXPECT_EQ(pe::toCrLf(u"\r\n\r\n", pe::TrailingLineEnds::Keep), u"\r\n\r\n"_s);
    EXPECT_EQ(pe::toCrLf(u"", pe::TrailingLineEnds::Keep), QString());
    const QString authored = u"// setup\n[Report]\nTitle=Sales\nSelectReportDates=1\n\n[Headers]\nHeader1=x"_s;
    // The comment line and blank lines are dropped. Sections get one empty line between them
    // whatever the author wrote, and parsing LF text directly gives the same result.
    const QString stored = iniFile(pe::toCrLf(authored, pe::TrailingLineEnds::Keep)).text();
    EXPECT_EQ(stored, u"[Report]\r\nTitle=Sales\r\nSelectReportDates=1\r\n\r\n[Headers]\r\nHeader1=x\r\n"_s);
    EXPECT_EQ(iniFile(authored).text(), stored);
    EXPECT_EQ(pe::toCrLf(stored, pe::TrailingLineEnds::Keep), stored);
}

TEST(IniText, AMultiLineValueWithLfEndsRoundTrips)
{
    // Code typed in a text widget: LF line ends.
    const QString code = u"{Orders.Amount} > 100 AND\n{Orders.Region} = \"East\"\nOR {Orders.Amount} > 5000"_s;
    iniFile doc(u"[Record Restrictions]"_s);
    // toStoredLines turns the two LF line ends into something that stays on one line, so the
    // stored text has only the header line and one entry line.
    doc.setValue(u"Record Restrictions"_s, u"1,Big East"_s, toStoredLines(code));
    const QString stored = doc.text();
    EXPECT_EQ(stored.count(u'\n'), 2) << "one header line and one entry line";

    iniFile back(stored);
    ASSERT_EQ(back.findSection(u"Record Restrictions")->entryCount(), 1) << "no line became a false entry";
    const QString value = back.getString(u"Record Restrictions", u"1,Big East"_s, {}, 4000);
    // fromStoredLines gives the code back with CR LF line ends.
    EXPECT_EQ(fromStoredLines(value), pe::toCrLf(code, pe::TrailingLineEnds::Keep));
    EXPECT_EQ(fromStoredLines(value).count(u"\r\n"_s), 2);

    // Unconverted, the same value is cut at the first line end.
    iniFile raw(u"[R]\r\nk="_s + code);
    EXPECT_EQ(raw.getString(u"R", u"k"_s, {}, 4000), u"{Orders.Amount} > 100 AND"_s);
}

TEST(IniText, SetValueKeepsValuesThatALineCouldNotHold)
{
    // A "//" would cut the value when the text is parsed again and a line
    // break would end it; setValue keeps them, and getString gives them back.
    const QChar sub(0x1A);
    // These hold "//", line breaks and 0x1A: alone, repeated and at the end. Each one must come
    // back unchanged both from the document and after a re-parse of its text.
    const QString values[] = {
        u"QPSQL://report@db.example:5432/sales"_s,
        u"{Orders.Url} = \"http://x\" // a comment in code"_s,
        u"///"_s,
        u"a/b/ c /"_s,
        u"line\rbreaks\nalone"_s,
        QString(sub) + u"s"_s + sub + sub + u"e"_s,
        QString(sub),
        u"ends with an escape "_s + sub,
        u"plain text"_s,
    };
    for (const QString &value : values) {
        SCOPED_TRACE(show(value));
        iniFile doc(u"[S]"_s);
        doc.setValue(u"S"_s, u"k"_s, value);
        EXPECT_EQ(doc.getString(u"S", u"k"_s, {}, 1 << 20), value);
        const QString text = doc.text();
        // The stored text must hold no raw "//" and exactly two line ends, header and entry.
        // Otherwise a re-parse would cut or split the value.
        EXPECT_FALSE(text.contains(u"//"_s)) << show(text);
        EXPECT_EQ(text.count(u'\n'), 2) << show(text);
        const iniFile back(text);
        EXPECT_EQ(back.getString(u"S", u"k"_s, {}, 1 << 20), value) << show(text);
    }
    // What an author writes reads as before: a "//" still begins a comment.
    EXPECT_EQ(iniFile(u"[S]\r\nk=a // note"_s).getString(u"S", u"k"_s, {}, 99), u"a"_s);
    EXPECT_EQ(iniFile(u"[S]\r\nk=plain"_s).text(), u"[S]\r\nk=plain\r\n"_s);
}

TEST(IniText, LargeTextsParseWholeAndRoundTripExactly)
{
    // Many sections, one section of many entries, and one very long value: every
    // line reaches the document and comes back out as it went in. How fast this
    // goes is measured by bench/ini_bench.cpp.
    constexpr int kSections = 5000;
    constexpr int kManyEntries = 20000;
    const QString longValue = QString(200000, u'x');
    QString text;
    QStringList expected; // the stored form: CR LF line ends, an empty line between sections
    for (int s = 0; s < kSections; ++s) {
        QString section = u"[Section "_s + QString::number(s) + u"]\r\n"_s;
        text += u"[Section "_s + QString::number(s) + u"]\n"_s;
        for (int k = 0; k < 4; ++k) {
            const QString line = u"Key"_s + QString::number(k) + u'=' + QString::number(s * k);
            text += line + u'\n';
            section += line + u"\r\n"_s;
        }
        expected << section;
    }
    // All 20,000 entries and the long value go into the last section, "Section 4999". That gives 4
    // + 20,000 + 1 entries, which is kManyEntries + 5.
    for (int k = 0; k < kManyEntries; ++k) {
        const QString line = u"Many"_s + QString::number(k) + u"=v"_s;
        text += line + u'\n';
        expected.last() += line + u"\r\n"_s;
    }
    text += u"Long="_s + longValue + u'\n';
    expected.last() += u"Long="_s + longValue + u"\r\n"_s;

    const iniFile doc(text);
    const QString stored = doc.text();
    const QString want = expected.join(u"\r\n"_s);
    // The index of the first differing character makes a failure readable without printing
    // megabytes of text.
    const auto firstDifference = std::mismatch(stored.begin(), stored.end(), want.begin(), want.end()).first - stored.begin();
    EXPECT_TRUE(stored == want) << "the stored text differs from character " << firstDifference << " on ("
                                << stored.size() << " characters, " << want.size() << " expected)";
    EXPECT_TRUE(iniFile(stored).text() == stored);
    // sectionAt counts from 1, so index 5000 is the section made when s was 4999.
    EXPECT_EQ(doc.sectionAt(kSections)->name(), u"Section 4999"_s);
    EXPECT_EQ(doc.sectionAt(kSections)->entryCount(), kManyEntries + 5);
    // Lookups fold case, and section 2500's Key3 was set to 2500 × 3 = 7500.
    EXPECT_EQ(doc.getInt(u"section 2500", u"KEY3", -1), 7500);
    EXPECT_EQ(doc.getString(u"Section 4999", u"many12345"_s, {}, 10), u"v"_s);
    // The capacity must exceed the 200,000 characters, since one place goes to the terminator.
    EXPECT_EQ(doc.getString(u"Section 4999", u"long"_s, {}, 300000), longValue);
}

TEST(IniText, AnyTextParsesWithoutHarm)
{
    QString noise;
    // A fixed start and a fixed multiply-add give the same noise on every run. The picks mix line
    // ends, brackets, "=", "/", ";", NUL, a lone surrogate and ordinary letters.
    quint32 state = 7;
    for (int i = 0; i < 200000; ++i) {
        state = state * 1664525u + 1013904223u;
        const char16_t pick[] = {0, u'\r', u'\n', u'[', u']', u'=', u'/', u';', u' ', u'a', u'B', 0xD800, 0xFFFD, 0x7F};
        noise += QChar(pick[(state >> 16) % (sizeof pick / sizeof pick[0])]);
    }
    const iniFile doc(noise);
    const QString once = doc.text();
    // The serialised form must reproduce itself when parsed again, whatever the input was.
    EXPECT_EQ(iniFile(once).text(), once);
    static const char invalidBytes[] = "[A]\n\xff\xfe=\xc3\x28\n\xed\xa0\x80k=\x00v";
    // The size drops only the literal's own terminator, so the NUL inside the bytes stays.
    // Whatever fromUtf8 makes of the bytes, the first section must hold two entries.
    const QByteArray invalidUtf8(invalidBytes, sizeof invalidBytes - 1);
    EXPECT_EQ(iniFile(QString::fromUtf8(invalidUtf8)).sectionAt(1)->entryCount(), 2);
}

TEST(IniText, ReportsTheLinesItDrops)
{
    using R = iniFile::DropReason;
    using D = iniFile::DroppedLine;
    const struct
    {
        QString input;
        QList<D> expected;
    } table[] = {
        {iniFile::defaultText(), {}},
        {u"x=1\r\n[A]\r\ny=2"_s, {{1, u"x=1"_s, R::BeforeFirstSection}}},
        // Line numbers: CR LF, CR and LF each end a line; blank lines count but are not listed.
        {u"[A]\r\n\r\n\n  ; note \r//c\nbare\r\n=v"_s,
         {{4, u"; note"_s, R::Comment}, {5, u"//c"_s, R::Comment}, {6, u"bare"_s, R::NoEquals}, {7, u"=v"_s, R::EmptyKey}}},
        {u"[]\r\n[A]\r\n=\r\nk//=1\r\nw=1 // c\r\n[B]//c"_s,
         {{1, u"[]"_s, R::EmptySectionName}, {3, u"="_s, R::TooShort}, {4, u"k//=1"_s, R::TooShort},
          {5, u"w=1 // c"_s, R::CutAtSlashes}, {6, u"[B]//c"_s, R::CutAtSlashes}}},
        {u"[A]\r\n[x]y\r\nq=1/2"_s, {{2, u"[x]y"_s, R::NoEquals}}},
    };
    for (const auto &row : table) {
        const QList<D> got = iniFile::droppedLines(row.input);
        EXPECT_EQ(got.size(), row.expected.size()) << "input: " << show(row.input);
        // Comparing only up to the shorter list avoids indexing past either one when the sizes
        // differ.
        for (qsizetype i = 0; i < std::min(got.size(), row.expected.size()); ++i) {
            EXPECT_EQ(got[i].line, row.expected[i].line) << show(row.input);
            EXPECT_EQ(show(got[i].text), show(row.expected[i].text));
            EXPECT_EQ(int(got[i].reason), int(row.expected[i].reason)) << show(got[i].text);
        }
    }
}

TEST(IniText, EveryAsciiLetterFoldsInSectionNamesAndKeys)
{
    // Each letter in both cases, and the neighbours of the letter ranges that
    // differ by the same bit but are not letters and so never fold.
    struct Row
    {
        char16_t upper, lower;
        bool folds;
    };
    std::vector<Row> rows;
    // Each pair differs by 32, the gap between ASCII capital and small letters. The three pairs
    // that are not letters must stay distinct.
    for (char16_t c = u'A'; c <= u'Z'; ++c)
        rows.push_back({c, char16_t(c + 32), true});
    rows.push_back({u'@', u'`', false});
    rows.push_back({u'[', u'{', false});
    rows.push_back({u'^', u'~', false});

    // Sections searched slot by slot and sections with an index.
    for (const int fillers : {0, 12}) {
        for (const Row &row : rows) {
            const QString up(QChar(row.upper)), low(QChar(row.lower));
            QString filler;
            for (int f = 0; f < fillers; ++f)
                filler += u"f%1=%1\r\n"_s.arg(f);
            // The section "S<up>" holds "k<up>=1" then "k<low>=2", and a section "s<low>" follows
            // with m=3. Folding merges both the keys and the sections.
            const QString text = u"[S"_s + up + u"]\r\n"_s + filler + u"k"_s + up + u"=1\r\nk"_s + low + u"=2\r\n[s"_s + low
                                 + u"]\r\nm=3\r\n"_s;
            const QString where = u"letters "_s + up + u'/' + low + u", "_s + QString::number(fillers) + u" fillers"_s;
            const iniFile doc(text);
            iniSection *upper = doc.findSection(u"S"_s + up);
            iniSection *lower = doc.findSection(u"s"_s + low);
            ASSERT_NE(upper, nullptr) << where.toStdString();
            ASSERT_NE(lower, nullptr) << where.toStdString();
            EXPECT_EQ(upper == lower, row.folds) << where.toStdString();
            // 's' and 'S' always fold, so "s<up>" finds the first section in every row.
            EXPECT_EQ(doc.findSection(u"s"_s + up), upper) << where.toStdString();
            iniEntry *keyUp = upper->findEntry(u"K"_s + up);
            iniEntry *keyLow = upper->findEntry(u"k"_s + low);
            if (row.folds) {
                // The two keys are one entry: the first spelling, the last value.
                EXPECT_EQ(doc.text(), u"[S"_s + up + u"]\r\n"_s + filler + u"k"_s + up + u"=2\r\nm=3\r\n"_s)
                    << where.toStdString();
                ASSERT_NE(keyUp, nullptr) << where.toStdString();
                EXPECT_EQ(keyUp, keyLow) << where.toStdString();
                EXPECT_EQ(upper->entryCount(), fillers + 2) << where.toStdString();
                EXPECT_EQ(doc.getInt(u"s"_s + low, u"K"_s + low, -1), 2) << where.toStdString();
                EXPECT_EQ(doc.getInt(u"S"_s + up, u"m"_s, -1), 3) << where.toStdString();
            } else {
                // Unfolded, both keys and both sections stay as written.
                EXPECT_EQ(doc.text(), u"[S"_s + up + u"]\r\n"_s + filler + u"k"_s + up + u"=1\r\nk"_s + low
                                          + u"=2\r\n\r\n[s"_s + low + u"]\r\nm=3\r\n"_s)
                    << where.toStdString();
                ASSERT_NE(keyUp, nullptr) << where.toStdString();
                ASSERT_NE(keyLow, nullptr) << where.toStdString();
                EXPECT_NE(keyUp, keyLow) << where.toStdString();
                EXPECT_EQ(keyUp->value(), u"1"_s) << where.toStdString();
                EXPECT_EQ(keyLow->value(), u"2"_s) << where.toStdString();
                EXPECT_EQ(lower->findEntry(u"M"_s)->value(), u"3"_s) << where.toStdString();
            }
        }
    }
}

TEST(IniText, Utf8SizeCountsTheBytesOfTheUtf8Form)
{
    const QString rows[] = {
        QString(),
        u"plain ascii=1"_s,
        u"\u00e9t\u00e9"_s,            // two bytes each
        u"\u20ac100"_s,                // three bytes
        u"\U0001F600 pair"_s,          // a surrogate pair: four bytes
        QString(QChar(0xD800)) + u'x', // a lone surrogate: written as "?"
        QString(1000, QChar(0x07FF)) + QString(1000, QChar(0x0800)),
    };
    for (const QString &row : rows)
        EXPECT_EQ(iniFile::utf8Size(row), row.toUtf8().size()) << show(row);
    // The default text must fit within maxTextBytes.
    EXPECT_GT(iniFile::maxTextBytes, iniFile::utf8Size(iniFile::defaultText()));
}

// The data sections of a setup: views, record restrictions, initialization
// code, table and parameter settings; how initialization checks them and
// how their stored forms are written and read back.

#include "engine/inifile.h"
#include "engine/setuprules.h"
#include "engine/tcrwengine.h"
#include "enginefixture.h"
#include "printengine/reportfixture.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <limits>

using namespace qv;
using namespace Qt::Literals::StringLiterals;
using test::del;
using test::joined;

namespace {



//! The counts and sections of the report, then \a text as the setup.
void prepare(TcrwEngine &e, const QString &text)
{
    // The counts and the section scan come from the open report before the setup text is
    // installed. The readers then see the report's real numbers of sections, tables and
    // parameters.
    e.TotalSections = e.PEGetNSections();
    e.TotalTables = e.PEGetNTables();
    e.TotalParams = e.PEGetNParameterFields();
    e.scanSections();
    *e.setupDoc = iniFile(text);
}

//! Runs \a step on the sales report with \a text as the setup.
std::unique_ptr<TcrwEngine> onSales(const QString &text, const std::function<void(TcrwEngine &)> &step)
{
    // withOpenReport hands back the engine after the step has run, so callers can assert on its
    // final state.
    return test::withOpenReport(test::salesReport(), [&](TcrwEngine &e) {
        prepare(e, text);
        step(e);
    });
}

// Any character other than '1' counts as false, so "1101" gives true, true, false, true.
std::vector<bool> bits(const char *flags)
{
    std::vector<bool> out;
    for (const char *c = flags; *c; ++c)
        out.push_back(*c == '1');
    return out;
}

QString logOf(const TcrwEngine &e)
{
    // progressLog collects the lines written while items are checked. Tests search it for the Ok
    // and Error lines.
    return e.progressLog->text();
}

} // namespace

TEST(DataSections, ViewsFromTheirTwoLists)
{
    // The sales report shows all ten sections.
    struct View
    {
        QString name;
        bool enabled;
        const char *flags;
    };
    // Each case pairs VisibilityNames and VisibilityFlags with the views they should give on the
    // sales report's ten sections. With no names, there is a single Per Report view showing every
    // section. A leading 1 or 0 on a name is its enabled flag. A short flag string such as "110"
    // is padded with 1 for the missing sections, while "00000000001111" is cut at ten. A view with
    // no flag string shows all sections. Empty names between separators are dropped.
    const struct
    {
        QString names, flags;
        std::vector<View> views;
    } cases[] = {
        {{}, {}, {{u"Per Report"_s, true, "1111111111"}}},
        {joined({u"1Summary"_s, u"0Detail"_s}), u"110"_s,
         {{u"Summary"_s, true, "1101111111"}, {u"Detail"_s, false, "1111111111"}}},
        {joined({u"0A"_s, u"1B"_s}), joined({u"0"_s, u"00000000001111"_s}),
         {{u"A"_s, false, "0111111111"}, {u"B"_s, true, "0000000000"}}},
        {del + u"1Only"_s + del + del, {}, {{u"Only"_s, true, "1111111111"}}},
    };
    for (const auto &c : cases) {
        QString text = u"[Run Options]\r\n"_s;
        if (!c.names.isEmpty())
            text += u"VisibilityNames="_s + c.names + u"\r\n"_s;
        if (!c.flags.isEmpty())
            text += u"VisibilityFlags="_s + c.flags + u"\r\n"_s;
        // initRunOptions and readRunOptions must build the same views from these inputs, and
        // neither may clear ok.
        for (const bool init : {true, false}) {
            auto engine = onSales(text, init ? setup::initRunOptions : setup::readRunOptions);
            SCOPED_TRACE((c.names + u" / "_s + c.flags).toStdString());
            ASSERT_EQ(engine->views.size(), c.views.size());
            for (size_t v = 0; v < c.views.size(); ++v) {
                EXPECT_EQ(engine->views[v].name, c.views[v].name);
                EXPECT_EQ(engine->views[v].enabled, c.views[v].enabled);
                EXPECT_EQ(engine->views[v].flags, bits(c.views[v].flags)) << v;
            }
            EXPECT_TRUE(engine->ok);
        }
    }
}

TEST(DataSections, PerReportViewFollowsTheReportsVisibility)
{
    QString text = test::salesReportText();
    // Hiding the section with code 2000 in the report text turns the second flag of the default
    // view to 0.
    text.replace(u"  - code: 2000\n"_s, u"  - code: 2000\n    visible: false\n"_s);
    const QString report = test::writeReport(u"views.rpt"_s, text);
    auto engine = test::withOpenReport(report, [](TcrwEngine &e) {
        // The setup has no Run Options section, so initRunOptions builds the single view from the
        // report's own section visibility.
        prepare(e, u"[Report]"_s);
        setup::initRunOptions(e);
    });
    ASSERT_EQ(engine->views.size(), 1u);
    EXPECT_EQ(engine->views[0].flags, bits("1011111111"));
}

TEST(DataSections, AtMostThirtyViews)
{
    QStringList names;
    // 31 names is one more than the limit. The last is dropped, and the thirtieth, "View 29", is
    // kept.
    for (int i = 0; i < 31; ++i)
        names << u"1View "_s + QString::number(i);
    auto engine = onSales(u"[Run Options]\r\nVisibilityNames="_s + names.join(del), setup::readRunOptions);
    ASSERT_EQ(engine->views.size(), 30u);
    EXPECT_EQ(engine->views[29].name, u"View 29"_s);
}

TEST(DataSections, ViewsWrittenAndReadBack)
{
    // readRunOptions gives one view, Summary, whose flags default to all ones. A second view is
    // then added by hand before writing.
    auto engine = onSales(u"[Run Options]\r\nVisibilityNames=1Summary\r\n"_s, [](TcrwEngine &e) {
        setup::readRunOptions(e);
        e.views.push_back(viewConfigT{u"Detail"_s, false, bits("0000111100")});
        setup::writeRunOptions(e);
        // Written, each name carries its enabled flag as a prefix, and names and flag strings are
        // each joined with the same separator the joined() helper uses.
        EXPECT_EQ(e.setupDoc->getString(u"Run Options", u"VisibilityNames"_s, {}, 999), joined({u"1Summary"_s, u"0Detail"_s}));
        EXPECT_EQ(e.setupDoc->getString(u"Run Options", u"VisibilityFlags"_s, {}, 999),
                  joined({u"1111111111"_s, u"0000111100"_s}));
        // Names with blanks and commas, and an empty one, come back as they were.
        e.views.push_back(viewConfigT{u"East, West  and more"_s, true, bits("1000000001")});
        e.views.push_back(viewConfigT{QString(), false, bits("0101010101")});
        setup::writeRunOptions(e);
        // The views are copied, then the written text is parsed anew, so the read sees only what
        // the stored form holds.
        const std::vector<viewConfigT> written = e.views;
        *e.setupDoc = iniFile(e.setupDoc->text());
        setup::readRunOptions(e);
        ASSERT_EQ(e.views.size(), written.size());
        for (size_t v = 0; v < written.size(); ++v) {
            EXPECT_EQ(e.views[v].name, written[v].name);
            EXPECT_EQ(e.views[v].enabled, written[v].enabled);
            EXPECT_EQ(e.views[v].flags, written[v].flags);
        }
        // Writing an empty view list must leave the section with no entries, not the earlier ones.
        e.views.clear();
        setup::writeRunOptions(e);
        EXPECT_EQ(e.setupDoc->findSection(u"Run Options")->entryCount(), 0);
    });
}

TEST(DataSections, RestrictionKeysGiveNameAndCheckedFlag)
{
    // A key of a 0 or 1, a comma and a name gives the checked flag and the name with its blanks
    // trimmed. Any other key is checked and taken whole as the name, so "2,South" and "0;x" stay
    // as they are.
    const struct
    {
        QString key;
        QString name;
        bool checked;
    } cases[] = {
        {u"0,East only"_s, u"East only"_s, false},
        {u"1, North "_s, u"North"_s, true},
        {u"West"_s, u"West"_s, true},
        {u"2,South"_s, u"2,South"_s, true},
        {u"0;x"_s, u"0;x"_s, true},
    };
    for (const auto &c : cases) {
        auto engine = onSales(u"[Record Restrictions]\r\n"_s + c.key + u"={Customers.Region} = \"East\""_s,
                              setup::readRestrictions);
        SCOPED_TRACE(c.key.toStdString());
        ASSERT_EQ(engine->restrictions.size(), 1u);
        EXPECT_EQ(engine->restrictions[0].name, c.name);
        EXPECT_EQ(engine->restrictions[0].checked, c.checked);
        EXPECT_EQ(engine->restrictions[0].code, u"{Customers.Region} = \"East\""_s);
        // Reading never evaluates a condition. It logs each item as not checked and keeps ok.
        EXPECT_TRUE(logOf(*engine).contains(u"\tOk - not checked"_s));
        EXPECT_TRUE(engine->ok);
    }
}

TEST(DataSections, InitializationChecksRestrictions)
{
    // The second entry's condition is incomplete, and the third reuses the first's name.
    // Initialization keeps only the two valid, unique entries. It logs each rejection as an Error
    // line with the entry's key and text, and clears ok.
    auto engine = onSales(u"[Record Restrictions]\r\n"
                          "0,East only={Customers.Region} = \"East\"\r\n"
                          "Broken={Customers.Region} = \r\n"
                          "1,East only={Customers.Region} = \"West\"\r\n"
                          "Big={Orders.Amount} > 100\r\n"_s,
                          setup::initRestrictions);
    ASSERT_EQ(engine->restrictions.size(), 2u);
    EXPECT_EQ(engine->restrictions[0].name, u"East only"_s);
    EXPECT_EQ(engine->restrictions[1].name, u"Big"_s);
    const QString log = logOf(*engine);
    EXPECT_EQ(log.count(u"\tOk - condition valid"_s), 2) << log.toStdString();
    EXPECT_TRUE(log.contains(u"\tError:  entry is already exists"_s)) << log.toStdString();
    EXPECT_EQ(log.count(u"Error: "_s), 2) << log.toStdString();
    EXPECT_TRUE(log.contains(u"Broken={Customers.Region} ="_s));
    EXPECT_FALSE(engine->ok);
}

TEST(DataSections, InitializationCodeIsCheckedOnlyWithTheInitializationFormula)
{
    // The second entry's condition is incomplete.
    const QString text = u"[Initialization Code]\r\n1,Good=1 + 1\r\n0,Bad=1 +\r\n"_s;
    const struct
    {
        bool hasFormula;
        int items;
        QString okLine;
        bool ok;
    } cases[] = {{true, 1, u"\tOk - condition valid"_s, false}, {false, 2, u"\tOk - not checked"_s, true}};
    for (const auto &c : cases) {
        auto engine = onSales(text, [&](TcrwEngine &e) {
            e.hasIniFormula = c.hasFormula;
            setup::initInitCode(e);
        });
        SCOPED_TRACE(c.hasFormula);
        ASSERT_EQ(engine->initCode.size(), size_t(c.items));
        EXPECT_EQ(engine->initCode[0].name, u"Good"_s);
        EXPECT_TRUE(logOf(*engine).contains(c.okLine));
        EXPECT_EQ(engine->ok, c.ok) << logOf(*engine).toStdString();
    }
}

TEST(DataSections, ThirtyOneRestrictionKeys)
{
    QString text = u"[Record Restrictions]\r\n"_s;
    // Keys R0 to R30. For both init and read, the 31st is refused with an item-limit error, and ok
    // turns false.
    for (int i = 0; i < 31; ++i)
        text += u"1,R"_s + QString::number(i) + u"={Orders.Amount} > "_s + QString::number(i) + u"\r\n"_s;
    for (const auto rule : {setup::initRestrictions, setup::readRestrictions}) {
        auto engine = onSales(text, rule);
        ASSERT_EQ(engine->restrictions.size(), 30u);
        EXPECT_EQ(engine->restrictions[29].name, u"R29"_s);
        EXPECT_TRUE(logOf(*engine).contains(u"\tError:  item limit (30) reached"_s)) << logOf(*engine).toStdString();
        EXPECT_FALSE(engine->ok);
    }
}

TEST(DataSections, AbsentItemSectionsLeaveNoItems)
{
    auto engine = onSales(u"[Report]"_s, [](TcrwEngine &e) {
        // A stale item is planted to show that initialization clears the list even when the
        // section is missing.
        e.restrictions.push_back({u"Old"_s, u"x"_s, true});
        setup::initRestrictions(e);
        setup::readInitCode(e);
    });
    EXPECT_TRUE(engine->restrictions.empty());
    EXPECT_TRUE(engine->initCode.empty());
    EXPECT_TRUE(engine->ok);
}

TEST(DataSections, ItemsWrittenAndReadBack)
{
    // Each item comes with the key and stored value it should get. The key is the checked flag, a
    // comma and the name, kept as given even when the name has its own prefix or commas. A CR LF
    // in the code becomes two separators, so a lone separator already in the code stays apart:
    // "a\r\nb" plus a separator and "c" is stored as a, two separators, b, one separator, c.
    const struct
    {
        restrictionItemT item;
        QString key, stored;
    } cases[] = {
        {{u"Two lines"_s, u"{Orders.Amount} > 10 and\r\n{Orders.Amount} < 20"_s, true}, u"1,Two lines"_s,
         u"{Orders.Amount} > 10 and"_s + del + del + u"{Orders.Amount} < 20"_s},
        {{u"East only"_s, u"{Customers.Region} = \"East\""_s, false}, u"0,East only"_s, u"{Customers.Region} = \"East\""_s},
        {{u"Blank"_s, QString(), true}, u"1,Blank"_s, QString()},
        {{u"0,Nested"_s, u"x"_s, true}, u"1,0,Nested"_s, u"x"_s},
        {{u"With, commas and  blanks"_s, u"{Orders.Amount} in [1, 2]"_s, false}, u"0,With, commas and  blanks"_s,
         u"{Orders.Amount} in [1, 2]"_s},
        {{QString(), u"a\r\nb"_s + del + u"c"_s, false}, u"0,"_s, u"a"_s + del + del + u"b"_s + del + u"c"_s},
    };
    for (const bool restrictions : {true, false}) {
        const QString section = restrictions ? u"Record Restrictions"_s : u"Initialization Code"_s;
        // A Stale entry is seeded to show that writing replaces the whole section.
        auto engine = onSales(u"["_s + section + u"]\r\nStale=1\r\n"_s, [&](TcrwEngine &e) {
            // Restrictions and initialization code share the item type and the stored form, so one
            // body tests both.
            std::vector<restrictionItemT> &items = restrictions ? e.restrictions : e.initCode;
            items.clear();
            for (const auto &c : cases)
                items.push_back(c.item);
            restrictions ? setup::writeRestrictions(e) : setup::writeInitCode(e);
            EXPECT_FALSE(e.setupDoc->findSection(section)->findEntry(u"Stale"));
            for (const auto &c : cases)
                EXPECT_EQ(e.setupDoc->getString(section, c.key, u"<none>"_s, 999), c.stored) << c.key.toStdString();
            *e.setupDoc = iniFile(e.setupDoc->text());
            items.clear();
            restrictions ? setup::readRestrictions(e) : setup::readInitCode(e);
            ASSERT_EQ(items.size(), std::size(cases));
            for (size_t i = 0; i < items.size(); ++i) {
                EXPECT_EQ(items[i].name, cases[i].item.name);
                EXPECT_EQ(items[i].code, cases[i].item.code);
                EXPECT_EQ(items[i].checked, cases[i].item.checked);
            }
        });
    }
}

TEST(DataSections, InitializationReadsTablesAndParametersOfTheReport)
{
    // The customer report has one table and one parameter, Region. The junk entries in the setup
    // play no part, because initialization takes both lists from the report.
    auto engine = test::withOpenReport(test::customerReport(), [](TcrwEngine &e) {
        prepare(e, u"[Database Setup]\r\n0=junk\r\n[Parameter Setup]\r\n0=junk"_s);
        setup::initDatabaseSetup(e);
        setup::initParameterSetup(e);
    });
    ASSERT_EQ(engine->tables.size(), 1u);
    EXPECT_EQ(engine->tables[0].kind, 1);
    EXPECT_FALSE(engine->tables[0].location.isEmpty());
    ASSERT_EQ(engine->params.size(), 1u);
    EXPECT_EQ(engine->params[0].fieldInfo.name, u"Region"_s);
    EXPECT_TRUE(engine->ok);
}

TEST(DataSections, TablesWrittenAndReadBack)
{
    dbaseItemT full;
    full.index = 0;
    full.kind = 1;
    full.setLogon = full.openSession = full.propagateLogon = full.propagateSession = true;
    full.location = u"/data/sales.sqlite"_s;
    full.newLocation = u"/other/sales.sqlite"_s;
    full.server = u"db1"_s;
    full.database = u"sales"_s;
    full.userId = u"reader"_s;
    full.password = u"SalesAlias"_s;
    full.sessionUserId = u"sess"_s;
    full.sessionPassword = u"SessAlias"_s;
    dbaseItemT bare;
    bare.index = 1;
    bare.kind = 1;
    bare.propagateLogon = true; // a second table asking to propagate
    bare.propagateSession = true;
    dbaseItemT odd; // texts with blanks and commas, extreme numbers
    odd.index = 65535;
    odd.kind = -5;
    odd.setLogon = true;
    odd.propagateSession = true; // the first table took it
    odd.location = u"/data/Sales Files/sales, 2024.sqlite"_s;
    odd.server = u"db 1, east"_s;
    odd.sessionPassword = u"Alias with  blanks"_s;
    dbaseItemT large;
    large.index = 2;
    // A kind of the largest int and a 5000-character user id must come back whole.
    large.kind = std::numeric_limits<int>::max();
    large.openSession = true;
    large.userId = QString(5000, u'u');
    const QString sp = u" "_s;
    // A table's stored value starts with the four flags and the kind, followed by the eight texts,
    // each after a separator. An empty text is written as a single blank, as bareStored shows.
    const QString fullStored = u"11111"_s + del + u"/data/sales.sqlite"_s + del + u"/other/sales.sqlite"_s + del + u"db1"_s
                               + del + u"sales"_s + del + u"reader"_s + del + u"SalesAlias"_s + del + u"sess"_s + del
                               + u"SessAlias"_s;
    const QString bareStored = u"00111"_s + del + sp + del + sp + del + sp + del + sp + del + sp + del + sp + del + sp
                               + del + sp;

    // The stale key 7 must vanish, leaving exactly four entries, each keyed by its table's index,
    // even 65535.
    auto engine = onSales(u"[Database Setup]\r\n7=stale\r\n"_s, [&](TcrwEngine &e) {
        e.TotalTables = 4;
        e.tables = {full, bare, odd, large};
        setup::writeDatabaseSetup(e);
        EXPECT_EQ(e.setupDoc->getString(u"Database Setup", u"0"_s, {}, 9999), fullStored);
        EXPECT_EQ(e.setupDoc->getString(u"Database Setup", u"1"_s, {}, 9999), bareStored);
        EXPECT_EQ(e.setupDoc->getString(u"Database Setup", u"65535"_s, {}, 9999),
                  u"1001-5"_s + del + u"/data/Sales Files/sales, 2024.sqlite"_s + del + sp + del + u"db 1, east"_s + del
                      + sp + del + sp + del + sp + del + sp + del + u"Alias with  blanks"_s);
        EXPECT_EQ(e.setupDoc->findSection(u"Database Setup")->entryCount(), 4);

        *e.setupDoc = iniFile(e.setupDoc->text());
        e.tables.clear();
        // Read back, the blanks stored for empty texts come back as empty strings. The propagate
        // flags are kept on the first table only: bare and odd were written with theirs but read
        // without them.
        setup::readDatabaseSetup(e);
        ASSERT_EQ(e.tables.size(), 4u);
        const dbaseItemT &c = e.tables[2], &d = e.tables[3];
        EXPECT_EQ(c.index, 65535);
        EXPECT_EQ(c.kind, -5);
        EXPECT_TRUE(c.setLogon);
        EXPECT_FALSE(c.openSession || c.propagateLogon || c.propagateSession);
        EXPECT_EQ(c.location, odd.location);
        EXPECT_EQ(c.server, odd.server);
        EXPECT_EQ(c.sessionPassword, odd.sessionPassword);
        EXPECT_TRUE(c.newLocation.isEmpty() && c.database.isEmpty() && c.userId.isEmpty());
        EXPECT_EQ(d.index, 2);
        EXPECT_EQ(d.kind, large.kind);
        EXPECT_TRUE(d.openSession);
        EXPECT_EQ(d.userId, large.userId);
        const dbaseItemT &a = e.tables[0], &b = e.tables[1];
        EXPECT_EQ(a.index, 0);
        EXPECT_EQ(a.kind, 1);
        EXPECT_TRUE(a.setLogon && a.openSession && a.propagateLogon && a.propagateSession);
        EXPECT_EQ(a.location, full.location);
        EXPECT_EQ(a.newLocation, full.newLocation);
        EXPECT_EQ(a.server, full.server);
        EXPECT_EQ(a.database, full.database);
        EXPECT_EQ(a.userId, full.userId);
        EXPECT_EQ(a.password, full.password);
        EXPECT_EQ(a.sessionUserId, full.sessionUserId);
        EXPECT_EQ(a.sessionPassword, full.sessionPassword);
        EXPECT_EQ(b.index, 1);
        EXPECT_EQ(b.kind, 1);
        EXPECT_FALSE(b.propagateLogon); // only the first table keeps it
        EXPECT_FALSE(b.propagateSession);
        for (const QString *text : {&b.location, &b.newLocation, &b.server, &b.database, &b.userId, &b.password,
                                    &b.sessionUserId, &b.sessionPassword})
            EXPECT_TRUE(text->isEmpty());
    });
    EXPECT_TRUE(engine->ok);
}

TEST(DataSections, AbsentTableAndParameterSectionsMeanNone)
{
    // Without the two sections, the readers reset both the lists and the totals to zero.
    auto engine = onSales(u"[Report]"_s, [](TcrwEngine &e) {
        setup::readDatabaseSetup(e);
        setup::readParameterSetup(e);
    });
    EXPECT_EQ(engine->TotalTables, 0);
    EXPECT_TRUE(engine->tables.empty());
    EXPECT_EQ(engine->TotalParams, 0);
    EXPECT_TRUE(engine->params.empty());
}

TEST(DataSections, ParametersWrittenAndReadBack)
{
    // Parameter fields are separated by a blank followed by the separator. The stored entry has
    // fifteen fields, with the current count at 5, the current list at 7, the name at 8 and the
    // limits at 12 and 13.
    const QString sep = u" "_s + del;
    for (const QString &report : {test::salesReport(), test::customerReport()}) {
        SCOPED_TRACE(report.toStdString());
        auto engine = test::withOpenReport(report, [&](TcrwEngine &e) {
            prepare(e, u"[Parameter Setup]\r\n"_s);
            // readParams fills params from the report, which gives a real first parameter to
            // change.
            e.readParams();
            paramInfoT &p = e.params[0];
            // Only the current count and list and the limits are changed. The checks below show
            // these values were written to the setup and read back from it.
            p.currentCount = 1;
            p.currentList = u"=0,=1"_s;
            p.fieldInfo.limited = true;
            p.fieldInfo.minimum = 2.5;
            p.fieldInfo.maximum = 40;
            setup::writeParameterSetup(e);
            const QString stored = e.setupDoc->getString(u"Parameter Setup", u"0"_s, {}, 9999);
            const QStringList fields = stored.split(sep);
            ASSERT_EQ(fields.size(), 15) << stored.toStdString();
            EXPECT_EQ(fields[5], u"1"_s);
            EXPECT_EQ(fields[7], u"=0,=1"_s);
            EXPECT_EQ(fields[8], p.fieldInfo.name);
            EXPECT_EQ(fields[12], u"2.5"_s);
            EXPECT_EQ(fields[13], u"40"_s);

            const paramInfoT written = p;
            *e.setupDoc = iniFile(e.setupDoc->text());
            e.params.clear();
            setup::readParameterSetup(e);
            ASSERT_EQ(e.params.size(), 1u);
            const paramInfoT &r = e.params[0];
            EXPECT_EQ(r.active, written.active);
            EXPECT_EQ(r.index, written.index);
            EXPECT_EQ(r.defaultCount, written.defaultCount);
            EXPECT_EQ(r.currentCount, written.currentCount);
            EXPECT_EQ(r.defaultList, written.defaultList);
            EXPECT_EQ(r.currentList, written.currentList);
            EXPECT_EQ(r.valueInfo, written.valueInfo);
            EXPECT_EQ(r.pickList, written.pickList);
            EXPECT_EQ(r.fieldInfo.name, written.fieldInfo.name);
            EXPECT_EQ(r.fieldInfo.prompt, written.fieldInfo.prompt);
            EXPECT_EQ(r.fieldInfo.type, written.fieldInfo.type);
            EXPECT_EQ(r.fieldInfo.defaultValue, written.fieldInfo.defaultValue);
            EXPECT_EQ(r.fieldInfo.currentValue, written.fieldInfo.currentValue);
            EXPECT_EQ(r.fieldInfo.needsCurrentValue, written.fieldInfo.needsCurrentValue);
            EXPECT_EQ(r.fieldInfo.limited, true);
            EXPECT_EQ(r.fieldInfo.hidden, written.fieldInfo.hidden);
            EXPECT_EQ(r.fieldInfo.minimum, 2.5);
            EXPECT_EQ(r.fieldInfo.maximum, 40);
            EXPECT_EQ(r.value, written.value);
        });
        EXPECT_TRUE(engine->ok) << engine->progressLog->text().toStdString();
    }
}

TEST(DataSections, ParameterEntriesReadLeniently)
{
    // Key 3 with an over-long first number, a word where a number belongs, an empty field and a
    // type code of 99. Reading goes on and settles each field on a fallback instead of failing.
    auto engine = onSales(u"[Parameter Setup]\r\n3=1000000000000x \x7f nine \x7f\x7f 99\r\n"_s, [](TcrwEngine &e) {
        e.TotalParams = 1;
        setup::readParameterSetup(e);
    });
    ASSERT_EQ(engine->params.size(), 1u);
    const paramInfoT &p = engine->params[0];
    EXPECT_EQ(p.index, 3);
    EXPECT_TRUE(p.active);
    EXPECT_EQ(p.pickList.sort, pe::ReportParameter::PickListSort::None);
    EXPECT_EQ(p.valueInfo.kind, pe::ReportParameter::ValueKind::Range); // "nine" reads 0
    EXPECT_EQ(p.fieldInfo.type, pe::TypedValue::Type::String);          // 99 is no type
    EXPECT_FALSE(p.fieldInfo.defaultValue.has_value());
    EXPECT_TRUE(p.fieldInfo.name.isEmpty());
}

TEST(DataSections, ParametersOfEveryValueTypeWrittenAndReadBack)
{
    using Type = pe::TypedValue::Type;
    using Kind = pe::ReportParameter::ValueKind;
    using Sort = pe::ReportParameter::PickListSort;
    // item separates pick-list entries inside a list, and desc separates a value from its
    // description.
    const QChar item(31), desc(30);
    const QDateTime when(QDate(2024, 1, 2), QTime(3, 4, 5));
    // Every flag of a case is set or none is; a case without flags is not
    // limited, so its minimum and maximum read back as 0.
    const struct
    {
        Type type;
        QVariant value, defaultValue, currentValue; // null: no value record, no default, no current value
        bool flags;
        int index, groupNumber, defaultCount;
        Kind kind;
        Sort sort;
        QString name, prompt, defaultList, currentList;
        double minimum, maximum;
    } cases[] = {
        {Type::Number, -2.5, 1e300, 123456789012345.0, true, -7, -3, 2, Kind::Range, Sort::NumericDescending,
         u"Amount, net  total"_s, u"Give an amount, please"_s,
         u"1.5"_s + desc + u"One and a half"_s + item + u"-3"_s + desc + u' ', u"=0,!1"_s + item + u"!-1,=3"_s, -1e15,
         1e20},
        {Type::Currency, 0.0, 19.99, QVariant(), false, 1, 0, 1, Kind::Discrete, Sort::None, u"Price"_s, QString(),
         u"0"_s + desc + u"Nothing, at all"_s, QString(), 0, 0},
        {Type::Boolean, false, true, false, true, 2, 1000000, 0, Kind::DiscreteAndRange, Sort::AlphaAscending,
         u"Flag"_s, u"Yes or no"_s, QString(), QString(), 0, 1},
        {Type::Date, QDate(2000, 7, 5), QDate(1999, 12, 31), QDate(2024, 2, 29), false, 3, 0, 1, Kind::Range,
         Sort::None, u"From Date"_s, u"From"_s, u"2000,07,05"_s + desc + u"Mid year"_s, u"=0,=0"_s, 0, 0},
        {Type::String, u"East, West  End"_s, u"North"_s, u"a, b, c"_s, true, 65536, 7, 2, Kind::Discrete,
         Sort::AlphaDescending, u"Region"_s, u"Which region?"_s,
         u"North"_s + desc + u"Northern offices"_s + item + u"South, far"_s + desc + u' ', u"=1,"_s, 1, 255},
        {Type::DateTime, when, when.addDays(-400), when.addSecs(59), false, 5, 0, 1, Kind::Discrete, Sort::None,
         u"Since"_s, u"Since when"_s, u"2024,01,02,03,04,05"_s + desc + u"Start"_s, QString(), 0, 0},
        {Type::Time, QTime(13, 4, 0), QTime(0, 0, 0), QTime(23, 59, 59), true, 6, 0, 1, Kind::Range,
         Sort::NumericAscending, u"At"_s, u"At what time"_s, u"13,04,00"_s + desc + u"Lunch"_s, u"!0,!0"_s, 0, 86399},
        {Type::String, QVariant(), QVariant(), QVariant(), false, std::numeric_limits<int>::max(), 0, 0,
         Kind::Discrete, Sort::None, QString(), QString(), QString(), QString(), 0, 0},
    };
    // Each case becomes a paramInfoT with every flag set from c.flags. currentCount is 1 only when
    // a current list is given.
    std::vector<paramInfoT> written;
    for (const auto &c : cases) {
        paramInfoT p;
        p.active = c.flags;
        p.index = c.index;
        p.defaultCount = c.defaultCount;
        p.currentCount = c.currentList.isEmpty() ? 0 : 1;
        p.defaultList = c.defaultList;
        p.currentList = c.currentList;
        p.valueInfo = {c.kind, c.flags, c.flags, c.flags, c.flags, c.groupNumber, c.flags};
        p.pickList = {c.flags, c.sort, c.flags};
        pe::ParameterFieldInfo &f = p.fieldInfo;
        f.name = c.name;
        f.prompt = c.prompt;
        f.type = c.type;
        if (!c.defaultValue.isNull())
            f.defaultValue = pe::TypedValue{c.type, c.defaultValue};
        if (!c.currentValue.isNull())
            f.currentValue = pe::TypedValue{c.type, c.currentValue};
        f.needsCurrentValue = f.limited = f.hidden = c.flags;
        f.minimum = c.minimum;
        f.maximum = c.maximum;
        p.value = {c.type, c.value};
        written.push_back(p);
    }
    auto engine = onSales(u"[Parameter Setup]\r\n"_s, [&](TcrwEngine &e) {
        // TotalParams is set to the number of entries so the reader takes all eight back.
        e.TotalParams = int(written.size());
        e.params = written;
        setup::writeParameterSetup(e);
        *e.setupDoc = iniFile(e.setupDoc->text());
        e.params.clear();
        setup::readParameterSetup(e);
    });
    ASSERT_EQ(engine->params.size(), written.size());
    for (size_t i = 0; i < written.size(); ++i) {
        const paramInfoT &r = engine->params[i], &w = written[i];
        SCOPED_TRACE(int(w.fieldInfo.type));
        EXPECT_EQ(r.active, w.active);
        EXPECT_EQ(r.index, w.index);
        EXPECT_EQ(r.defaultCount, w.defaultCount);
        EXPECT_EQ(r.currentCount, w.currentCount);
        EXPECT_EQ(r.defaultList, w.defaultList);
        EXPECT_EQ(r.currentList, w.currentList);
        EXPECT_EQ(r.valueInfo, w.valueInfo);
        EXPECT_EQ(r.pickList, w.pickList);
        EXPECT_EQ(r.fieldInfo.name, w.fieldInfo.name);
        EXPECT_EQ(r.fieldInfo.prompt, w.fieldInfo.prompt);
        EXPECT_EQ(r.fieldInfo.type, w.fieldInfo.type);
        EXPECT_EQ(r.fieldInfo.defaultValue, w.fieldInfo.defaultValue);
        EXPECT_EQ(r.fieldInfo.currentValue, w.fieldInfo.currentValue);
        EXPECT_EQ(r.fieldInfo.needsCurrentValue, w.fieldInfo.needsCurrentValue);
        EXPECT_EQ(r.fieldInfo.limited, w.fieldInfo.limited);
        EXPECT_EQ(r.fieldInfo.hidden, w.fieldInfo.hidden);
        EXPECT_EQ(r.fieldInfo.minimum, w.fieldInfo.limited ? w.fieldInfo.minimum : 0);
        EXPECT_EQ(r.fieldInfo.maximum, w.fieldInfo.limited ? w.fieldInfo.maximum : 0);
        EXPECT_EQ(r.value, w.value);
    }
    EXPECT_TRUE(engine->ok);
}

TEST(DataSections, HandEditedCountsAndValuesStayBounded)
{
    // A stored setup edited by hand: counts far beyond any report, a key
    // past the range of numbers, a value of many thousand characters.
    const QString location = QString(200000, u'x');
    // Two view names, a flag string of 100000 zeros, a table key beyond any int with a
    // 200000-character location, and a parameter key of the same size but negative whose fields
    // hold numbers out of range.
    const QString text = u"[Run Options]\r\nVisibilityNames=1A"_s + del + u"0B\r\nVisibilityFlags="_s
                         + QString(100000, u'0') + u"\r\n[Database Setup]\r\n99999999999999999999999=1111-5"_s + del
                         + location + u"\r\n[Parameter Setup]\r\n-99999999999999999999999=1111111111111999999999999"_s
                         + del + u"9999999999999999"_s + del + del + del + u"-99999999999999999999"_s + u"\r\n"_s;
    const struct
    {
        int count;
        size_t records; // tables and parameters, and flags per view
    } cases[] = {{std::numeric_limits<int>::max(), 4096}, {100000, 4096}, {10, 10}, {0, 0}, {-5, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.count);
        auto engine = onSales(text, [&](TcrwEngine &e) {
            e.TotalSections = e.TotalTables = e.TotalParams = c.count;
            setup::readRunOptions(e);
            setup::readDatabaseSetup(e);
            setup::readParameterSetup(e);
            // The view count comes from the names, not from TotalSections, so there are two views
            // in every case.
            ASSERT_EQ(e.views.size(), 2u);
            for (const viewConfigT &view : e.views)
                EXPECT_EQ(view.flags.size(), c.records);
            ASSERT_EQ(e.tables.size(), c.records);
            ASSERT_EQ(e.params.size(), c.records);
            if (c.records > 0) {
                // The first table keeps the whole long location and kind -5, and the first
                // parameter reads active even though its key is out of range.
                EXPECT_EQ(e.tables[0].location, location);
                EXPECT_EQ(e.tables[0].kind, -5);
                EXPECT_TRUE(e.params[0].active);
                EXPECT_EQ(e.params[0].fieldInfo.type, pe::TypedValue::Type::Number); // an empty field reads 0
            }
            // Written back, it is still a setup the program takes in.
            setup::writeRunOptions(e);
            setup::writeDatabaseSetup(e);
            setup::writeParameterSetup(e);
            // Writing the bounded data back must keep the setup text within iniFile's limit,
            // counted in UTF-8 bytes.
            EXPECT_LE(iniFile::utf8Size(e.setupDoc->text()), iniFile::maxTextBytes);
        });
        EXPECT_TRUE(engine->ok);
    }
}

TEST(DataSections, LineBreaksInTextsKeepEveryEntryOnItsLine)
{
    // Texts of the report (a prompt, a value's description) may hold line
    // breaks and the character 127; stored, each becomes a blank, so that no
    // entry breaks in two and no text falls into the next piece.
    const QChar desc(30);
    auto engine = onSales(u"[Report]"_s, [&](TcrwEngine &e) {
        // Each kind of text that ends up in a stored line gets a line break or a separator here: a
        // view name, a restriction name, a table location, and a parameter's prompt, default list,
        // default value and value.
        e.views = {viewConfigT{u"Two\r\nlines"_s + del + u"x"_s, true, bits("1111111111")},
                   viewConfigT{u"Second"_s, false, bits("0000000000")}};
        e.restrictions = {{u"Name\nbroken"_s, u"{Orders.Amount} > 1"_s, true}, {u"Next"_s, u"true"_s, false}};
        e.TotalTables = 2;
        e.tables.assign(2, dbaseItemT{});
        e.tables[0].location = u"line\nbreak"_s + del + u"x"_s;
        e.tables[1].index = 1;
        e.tables[1].server = u"s"_s;
        e.TotalParams = 2;
        e.params.assign(2, paramInfoT{});
        paramInfoT &p = e.params[0];
        p.active = true;
        p.fieldInfo.prompt = u"Enter the region\r\n(blank: all)"_s;
        p.defaultList = u"North"_s + desc + u"Northern\r\noffices"_s;
        p.fieldInfo.defaultValue = pe::TypedValue{pe::TypedValue::Type::String, u"a"_s + del + u"b"_s};
        p.value = pe::TypedValue{pe::TypedValue::Type::String, u"c\nd"_s};
        e.params[1].index = 1;
        e.params[1].fieldInfo.name = u"Second"_s;
        setup::writeRunOptions(e);
        setup::writeRestrictions(e);
        setup::writeDatabaseSetup(e);
        setup::writeParameterSetup(e);
        *e.setupDoc = iniFile(e.setupDoc->text());
        setup::readRunOptions(e);
        setup::readRestrictions(e);
        setup::readDatabaseSetup(e);
        setup::readParameterSetup(e);
    });
    ASSERT_EQ(engine->views.size(), 2u);
    // Each CR, LF and separator becomes one blank, so "Two\r\nlines", a separator and "x" read
    // back as "Two  lines x".
    EXPECT_EQ(engine->views[0].name, u"Two  lines x"_s);
    // The entries after the altered ones keep their own names, flags, indexes and server, so no
    // text spilled into the next field or entry.
    EXPECT_EQ(engine->views[1].name, u"Second"_s);
    EXPECT_EQ(engine->views[1].flags, bits("0000000000"));
    ASSERT_EQ(engine->restrictions.size(), 2u);
    EXPECT_EQ(engine->restrictions[0].name, u"Name broken"_s);
    EXPECT_EQ(engine->restrictions[1].name, u"Next"_s);
    ASSERT_EQ(engine->tables.size(), 2u);
    EXPECT_EQ(engine->tables[0].location, u"line break x"_s);
    EXPECT_TRUE(engine->tables[0].newLocation.isEmpty());
    EXPECT_EQ(engine->tables[1].index, 1);
    EXPECT_EQ(engine->tables[1].server, u"s"_s);
    ASSERT_EQ(engine->params.size(), 2u);
    const paramInfoT &p = engine->params[0];
    EXPECT_EQ(p.fieldInfo.prompt, u"Enter the region  (blank: all)"_s);
    // Inside the default list, desc itself is kept, while the CR LF in the description becomes two
    // blanks.
    EXPECT_EQ(p.defaultList, u"North"_s + desc + u"Northern  offices"_s);
    EXPECT_EQ(p.fieldInfo.defaultValue, (pe::TypedValue{pe::TypedValue::Type::String, u"a b"_s}));
    EXPECT_EQ(p.value, (pe::TypedValue{pe::TypedValue::Type::String, u"c d"_s}));
    EXPECT_EQ(engine->params[1].index, 1);
    EXPECT_EQ(engine->params[1].fieldInfo.name, u"Second"_s);
}

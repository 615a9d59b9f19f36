// The initialization rules of [Report], [Date Selection], [Headers] and the
// group sections on the sales report fixture, each with its own "Quorvel Ini".

#include "engine/setuprules.h"
#include "engine/tcrwengine.h"
#include "enginefixture.h"
#include "printengine/reportfixture.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace qv;
using namespace Qt::Literals::StringLiterals;
using test::del;
using test::joined;

namespace {



// Each value names one edit that reportText makes to the sales report text before it is written.
enum class Fixture {
    Sales,       //!< two groups, one graph, a valid record selection, no group selection, no saved data
    FiveGroups,  //!< the same with three more groups
    SavedData,   //!< the same with saved rows
    BadSelection //!< the same with a record selection that does not check
};

//! The sales report text changed as \a fixture says, with \a ini as its formula.
QString reportText(Fixture fixture, const QString &ini)
{
    // The given ini text becomes the report's "Quorvel Ini" formula, which the rules read their
    // sections and entries from.
    QString text = test::salesReportTextWithIni(ini);
    switch (fixture) {
    case Fixture::Sales:
        break;
    case Fixture::FiveGroups:
        // Three groups are inserted after the Period group line. This only works if that line
        // matches exactly. Without a match the fixture silently keeps two groups, which the
        // GroupAccessList test would catch through its TotalGroups check of 5.
        text.replace(u"  - {name: Period, field: \"{@GroupBy2}\", condition: 4, direction: ascending}\n"_s,
                     u"  - {name: Period, field: \"{@GroupBy2}\", condition: 4, direction: ascending}\n"
                     "  - {name: City, field: \"{Customers.City}\"}\n"
                     "  - {name: Customer, field: \"{Customers.Name}\"}\n"
                     "  - {name: Paid, field: \"{Orders.Paid}\"}\n"_s);
        break;
    case Fixture::SavedData:
        // The appended rows give the report saved data, which UseSavedData=Always needs to stay
        // on.
        text += u"\nsavedData:\n  - table: Orders\n    rows:\n      - [1, 10, 2024-03-01, 120.50, true]\n"_s;
        break;
    case Fixture::BadSelection:
        // The record selection names a field the report lacks, so it does not check. The
        // selection-based options treat it as having errors.
        text.replace(u"recordSelection: \"{@Date Range}\""_s, u"recordSelection: \"{Orders.Nothing} = 1\""_s);
        break;
    }
    return text;
}

QString report(Fixture fixture, const QString &ini)
{
    // Each call gets its own file name (rules1.rpt, rules2.rpt, …). This stops one case's report
    // from overwriting another's on disk, and the atomic counter keeps names distinct across
    // threads.
    static std::atomic<int> serial = 0;
    return test::writeReport(u"rules%1.rpt"_s.arg(++serial), reportText(fixture, ini));
}

//! Runs the four rules in processing order on \a fixture with \a ini, with
//! the counts that initialization asks of the print engine first.
std::unique_ptr<TcrwEngine> initialise(const QString &ini, Fixture fixture = Fixture::Sales)
{
    return test::withOpenReport(report(fixture, ini), [](TcrwEngine &e) {
        e.TotalGroups = e.PEGetNGroups();
        e.TotalGraphs = 1; // the sales chart; counted by the section scan in the program
        // The rules write into groups and graphs by index as they read the access lists. So both
        // vectors are sized to the totals before any rule runs.
        e.groups.resize(size_t(e.TotalGroups));
        e.graphs.resize(size_t(e.TotalGraphs));
        // The order is needed: initGroups reads the [Group n] sections of the groups that
        // initReport chose from GroupAccessList.
        setup::initReport(e);
        setup::initDateSelection(e);
        setup::initHeaders(e);
        setup::initGroups(e);
    });
}

QStringList lines(const TcrwEngine &engine)
{
    // Splitting on CRLF lets the tests compare whole log lines, including their leading tab.
    return engine.progressLog->text().split(u"\r\n"_s);
}

std::vector<int> groupNumbers(const TcrwEngine &engine)
{
    // Only the first ActiveGroups entries were chosen by the access list. They are returned in the
    // order the rule stored them.
    std::vector<int> numbers;
    for (int i = 0; i < engine.ActiveGroups; ++i)
        numbers.push_back(engine.groups[size_t(i)].groupNo);
    return numbers;
}

} // namespace

TEST(ReportRules, GroupAccessList)
{
    struct Case
    {
        QString value;
        std::vector<int> groups;
        QStringList logged, notLogged;
    } cases[] = {
        {u"2, 4 ,2,9"_s, {1, 3}, {u"\tWarning: group2 is duplicated"_s, u"\tWarning: group9 does not exist"_s}, {}},
        {u"None"_s, {}, {}, {u"\tNot found: no groups will be accessible"_s}},
        {u"none"_s, {}, {}, {u"\tNot found: no groups will be accessible"_s}},
        {u""_s, {}, {u"\tNot found: no groups will be accessible"_s}, {}},
        {u"ALL"_s, {0, 1, 2, 3, 4}, {}, {}},
        {u"5 3"_s, {4, 2}, {}, {}},
        {u"0,x,-3,6,2y"_s, {1},
         {u"\tWarning: group0 does not exist"_s, u"\tWarning: groupx does not exist"_s,
          u"\tWarning: group-3 does not exist"_s, u"\tWarning: group6 does not exist"_s},
         {}},
        {u"2,02 +2"_s, {1}, {u"\tWarning: group02 is duplicated"_s, u"\tWarning: group+2 is duplicated"_s}, {}},
        {u"99999999999999999999,1"_s, {0}, {u"\tWarning: group99999999999999999999 does not exist"_s}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        // The five empty group sections let every chosen group find its section. None has a
        // by-list, so any failures come from the groups alone.
        const QString ini = u"[Report]\nGroupAccessList="_s + c.value + u"\nGraphAccessList=None\n"_s
                            + u"[Group 1]\n[Group 2]\n[Group 3]\n[Group 4]\n[Group 5]\n"_s;
        auto engine = initialise(ini, Fixture::FiveGroups);
        EXPECT_EQ(engine->TotalGroups, 5);
        EXPECT_EQ(groupNumbers(*engine), c.groups);
        const QStringList log = lines(*engine);
        // The log echoes the raw value as written, or <not found> when the entry is empty.
        EXPECT_TRUE(log.contains(u"GroupAccessList="_s + (c.value.isEmpty() ? u"<not found>"_s : c.value)));
        for (const QString &line : c.logged)
            EXPECT_TRUE(log.contains(line)) << line.toStdString();
        for (const QString &line : c.notLogged)
            EXPECT_FALSE(log.contains(line)) << line.toStdString();
        // Warnings leave initialization going; the group sections exist but
        // have no by-list, so only the groups' own errors count.
        for (int g : c.groups)
            EXPECT_TRUE(log.contains(u"Processing Group "_s + QString::number(g + 1)));
    }
}

TEST(ReportRules, GraphAccessList)
{
    struct Case
    {
        QString value;
        int active;
        QString logged;
    } cases[] = {
        {u"1"_s, 1, {}},
        {u"All"_s, 1, {}},
        {u"1,1"_s, 1, u"\tWarning: graph1 is duplicated"_s},
        {u"2"_s, 0, u"\tWarning: graph2 does not exist"_s},
        {u""_s, 0, u"\tNot found: no graphs will be accessible"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        auto engine = initialise(u"[Report]\nGroupAccessList=None\nGraphAccessList="_s + c.value);
        EXPECT_EQ(engine->ActiveGraphs, c.active);
        if (c.active) {
            EXPECT_EQ(engine->graphs[0].graphNo, 0);
        }
        if (!c.logged.isEmpty()) {
            EXPECT_TRUE(lines(*engine).contains(c.logged)) << engine->progressLog->text().toStdString();
        }
    }
}

TEST(ReportRules, SelectReportDates)
{
    struct Case
    {
        QString value;
        bool on, ok;
        QString logged;
    } cases[] = {
        {u"y"_s, true, true, u"\tOk: date selection enabled"_s},
        {u"1"_s, true, true, u"\tOk: date selection enabled"_s},
        {u"N"_s, false, true, u"\tOk: date selection disabled"_s},
        {u"yes"_s, false, false, u"\tError: date selection must be '1/0' or 'y/n'"_s},
        {u""_s, false, true, u"\tNot found: date selection disabled"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        auto engine = initialise(u"[Report]\nGroupAccessList=None\nGraphAccessList=None\nSelectReportDates="_s + c.value
                                 + u"\n[Date Selection]\nDateListFormula={@Net}\nRestrictFormula={@Date Range}\n"_s);
        EXPECT_EQ(engine->SelectReportDates, c.on);
        EXPECT_EQ(engine->ok, c.ok);
        EXPECT_TRUE(lines(*engine).contains(c.logged)) << engine->progressLog->text().toStdString();
    }
}

TEST(ReportRules, SavedDataOptions)
{
    // Member pointers let one table cover all three options and their locks. Without saved data,
    // Always and Optional are both forced off. Optional with saved data ends off and unlocked. A
    // value outside Optional, Always and Never is an error that leaves the option off and locked.
    // Always on record or group selection is disabled when that selection is empty or fails to
    // check.
    struct Case
    {
        Fixture fixture;
        QString line;
        bool TcrwEngine::*value;
        bool TcrwEngine::*lock;
        bool on, locked, ok;
        QString logged; //!< empty: nothing about disabling is logged
    } cases[] = {
        {Fixture::Sales, u"UseSavedData=Always"_s, &TcrwEngine::UseSavedData, &TcrwEngine::UseSavedDataLock, false, true,
         true, u"\tDisabling as no saved data"_s},
        {Fixture::Sales, u"UseSavedData=Optional"_s, &TcrwEngine::UseSavedData, &TcrwEngine::UseSavedDataLock, false,
         true, true, u"\tDisabling as no saved data"_s},
        {Fixture::Sales, u"UseSavedData=never"_s, &TcrwEngine::UseSavedData, &TcrwEngine::UseSavedDataLock, false, true,
         true, {}},
        {Fixture::SavedData, u"UseSavedData=ALWAYS"_s, &TcrwEngine::UseSavedData, &TcrwEngine::UseSavedDataLock, true,
         true, true, {}},
        {Fixture::SavedData, u"UseSavedData=Optional"_s, &TcrwEngine::UseSavedData, &TcrwEngine::UseSavedDataLock,
         false, false, true, {}},
        {Fixture::SavedData, u"UseSavedData=Never"_s, &TcrwEngine::UseSavedData, &TcrwEngine::UseSavedDataLock, false,
         true, true, {}},
        {Fixture::SavedData, u"UseSavedData=Sometimes"_s, &TcrwEngine::UseSavedData, &TcrwEngine::UseSavedDataLock,
         false, true, false, {}},
        {Fixture::Sales, u"UseSavedRecordSelection=Never"_s, &TcrwEngine::UseSavedRecordSelection,
         &TcrwEngine::UseSavedRecordSelLock, false, true, true, {}},
        {Fixture::Sales, u"UseSavedRecordSelection=Always"_s, &TcrwEngine::UseSavedRecordSelection,
         &TcrwEngine::UseSavedRecordSelLock, true, true, true, {}},
        {Fixture::Sales, u"UseSavedRecordSelection=Optional"_s, &TcrwEngine::UseSavedRecordSelection,
         &TcrwEngine::UseSavedRecordSelLock, false, false, true, {}},
        {Fixture::BadSelection, u"UseSavedRecordSelection=Always"_s, &TcrwEngine::UseSavedRecordSelection,
         &TcrwEngine::UseSavedRecordSelLock, false, true, true, u"\tDisabling as selection code is empty or has errors"_s},
        {Fixture::Sales, u"UseSavedGroupSelection=Always"_s, &TcrwEngine::UseSavedGroupSelection,
         &TcrwEngine::UseSavedGroupSelLock, false, true, true, u"\tDisabling as selection code is empty or has errors"_s},
        {Fixture::Sales, u"UseSavedGroupSelection=Never"_s, &TcrwEngine::UseSavedGroupSelection,
         &TcrwEngine::UseSavedGroupSelLock, false, true, true, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        auto engine = initialise(u"[Report]\nGroupAccessList=None\nGraphAccessList=None\n"_s + c.line, c.fixture);
        // value and lock point at bool members of TcrwEngine, and .* reads the chosen member from
        // this engine.
        EXPECT_EQ((*engine).*c.value, c.on);
        EXPECT_EQ((*engine).*c.lock, c.locked);
        EXPECT_EQ(engine->ok, c.ok);
        const QStringList log = lines(*engine);
        if (c.logged.isEmpty()) {
            EXPECT_FALSE(engine->progressLog->text().contains(u"Disabling"_s));
        } else {
            EXPECT_TRUE(log.contains(c.logged)) << engine->progressLog->text().toStdString();
        }
        if (!c.ok) {
            EXPECT_TRUE(log.contains(u"\tError: must be one of 'Optional', 'Always' or 'Never'"_s));
        }
    }
}

TEST(ReportRules, MissingSavedDataOptionsKeepTheirStart)
{
    // With none of the three entries present, each option is off and locked. The two selection
    // options each log the same Not found line, which is why it appears twice.
    auto engine = initialise(u"[Report]\nGroupAccessList=None\nGraphAccessList=None\n"_s);
    EXPECT_FALSE(engine->UseSavedData);
    EXPECT_TRUE(engine->UseSavedDataLock);
    EXPECT_FALSE(engine->UseSavedRecordSelection);
    EXPECT_TRUE(engine->UseSavedRecordSelLock);
    EXPECT_FALSE(engine->UseSavedGroupSelection);
    EXPECT_TRUE(engine->UseSavedGroupSelLock);
    const QStringList log = lines(*engine);
    EXPECT_TRUE(log.contains(u"\tNot found: stored data will be discarded"_s));
    EXPECT_EQ(log.count(u"\tNot found: existing selection code will not be used"_s), 2);
    EXPECT_TRUE(engine->ok);
}

TEST(ReportRules, ReportFormulasAndLists)
{
    struct Case
    {
        QString lines;
        bool ok;
        QString setupFormula, selectAlias;
        bool sortDetail;
        QString sortFields, sortNames, macros;
        QStringList logged;
    } cases[] = {
        {u""_s, true, u"<none>"_s, u"<none>"_s, false, {}, {}, {},
         {u"SetupFormulaName=<not found>"_s, u"\tNot found: variables will not be written to the report"_s,
          u"\tNot found: selection list is disabled"_s, u"\tNot found: Detail sorting is disabled"_s}},
        {u"SetupFormulaName={@Net}\nSelectListAlias=Regions~List\nDetailSortFormula=[Sorting]\nMacroListFormula={@Net}\n"
         "[Sorting]\n{Orders.OrderDate} // D^Order date\n{Customers.Name}//Customer~~{@Net}\n"_s,
         true, u"{@Net}"_s, u"Regions~List"_s, true, joined({u"{Orders.OrderDate}"_s, u"{Customers.Name}"_s}),
         joined({u"Order date"_s, u"Customer"_s}), u"{Orders.Amount} / 1.2"_s,
         {u"SetupFormulaName={@Net}"_s, u"SelectListAlias=Regions~List"_s, u"\tProcessing Sorting]"_s,
          u"\tProcessing @Net}"_s}},
        {u"SetupFormulaName=[Sorting]\nDetailSortFormula={@Nothing}\nMacroListFormula=Net\n[Sorting]\n{x}\n"_s, false,
         {}, u"<none>"_s, false, {}, {}, {},
         {u"\tError: Must be formula ie. '{@formula}'"_s, u"\tError: @Nothing not found - detail sorting is disabled"_s,
          u"\tError: Must be formula or section ie. '{@formula}' or '[section]'"_s}},
        {u"SetupFormulaName={@Nothing}\n"_s, false, {}, u"<none>"_s, false, {}, {}, {},
         {u"\tError: @Nothing not found - must be present"_s}},
        {u"DetailSortFormula=[Absent]\n"_s, false, u"<none>"_s, u"<none>"_s, false, {}, {}, {},
         {u"\tError: [Absent] not found - detail sorting is disabled"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lines.toStdString());
        auto engine = initialise(u"[Report]\nGroupAccessList=None\nGraphAccessList=None\n"_s + c.lines);
        EXPECT_EQ(engine->ok, c.ok);
        EXPECT_EQ(engine->SetupFormulaName, c.setupFormula);
        EXPECT_EQ(engine->SelectListAlias, c.selectAlias);
        EXPECT_EQ(engine->SortDetail, c.sortDetail);
        EXPECT_EQ(engine->DetailSortFields, c.sortFields);
        EXPECT_EQ(engine->DetailSortNames, c.sortNames);
        EXPECT_EQ(engine->MacroListFormula, c.macros);
        const QStringList log = lines(*engine);
        for (const QString &line : c.logged)
            EXPECT_TRUE(log.contains(line)) << line.toStdString() << "\n" << engine->progressLog->text().toStdString();
    }
}

TEST(ReportRules, EntriesAreVisitedInTableOrder)
{
    // Only the [Report] section is given, so every later key is expected to be logged even when
    // absent.
    auto engine = initialise(u"[Report]\nMacroListFormula={@Net}\nSelectReportDates=1\nGroupAccessList=None\n"_s);
    const QStringList log = lines(*engine);
    const QStringList keys = {u"GroupAccessList="_s,  u"GraphAccessList="_s,  u"SelectReportDates="_s,
                              u"UseSavedData="_s,     u"UseSavedRecordSelection="_s, u"UseSavedGroupSelection="_s,
                              u"SetupFormulaName="_s, u"SelectListAlias="_s,  u"DetailSortFormula="_s,
                              u"MacroListFormula="_s, u"FromName="_s,         u"ToName="_s,
                              u"AsAtName="_s,         u"DateListFormula="_s,  u"RestrictFormula="_s,
                              u"Header1="_s,          u"Header9="_s};
    // Each key is searched for after the line where the previous key matched. Finding them all
    // therefore proves the keys are logged in this order.
    qsizetype at = -1;
    for (const QString &key : keys) {
        qsizetype next = at + 1;
        while (next < log.size() && !log[next].startsWith(key))
            ++next;
        EXPECT_LT(next, log.size()) << key.toStdString() << "\n" << log.join(u'\n').toStdString();
        at = next;
    }
}

TEST(ReportRules, DateSelection)
{
    struct Case
    {
        QString ini;
        bool ok;
        QString from, to, asAt, fields, names, restrict;
        bool useRecordSelect;
        QStringList logged, notLogged;
    } cases[] = {
        {u"SelectReportDates=1\n[Date Selection]\nFromName=Start\nDateListFormula=[Dates]\n"
         "RestrictFormula={@Date Range}\n[Dates]\n{Orders.OrderDate} // Order date\n"_s,
         true, u"Start"_s, u"To"_s, u"As At"_s, u"{Orders.OrderDate}"_s, u"Order date"_s, u"@Date Range"_s, false,
         {u"FromName=Start"_s, u"\tFound: (='Start')"_s, u"\tNot found: will use 'To'"_s,
          u"\tNot found: will use 'As At'"_s, u"\tProcessing Dates]"_s, u"RestrictFormula={@Date Range}"_s},
         {}},
        {u"SelectReportDates=1\n[Date Selection]\nDateListFormula={@Net}\n"_s, true, u"From"_s, u"To"_s, u"As At"_s,
         u"{Orders.Amount} / 1.2"_s, u"{Orders.Amount} / 1.2"_s, {}, true,
         {u"\tNot found: will use 'From'"_s, u"RestrictFormula=<not found>"_s,
          u"\tNot found: Dates will be selected via 'Record Selection'"_s},
         {}},
        {u"SelectReportDates=1\n[Date Selection]\nRestrictFormula=[Dates]\n"_s, false, u"From"_s, u"To"_s, u"As At"_s,
         {}, {}, {}, true,
         {u"\tError: Must be present when Date Selection activated"_s,
          u"\tError: Must be formula ie. '{@formula}'"_s},
         {}},
        {u"SelectReportDates=0\n[Date Selection]\nToName=Until\nAsAtName=On\nDateListFormula=[Missing]\n"
         "RestrictFormula=oops\n"_s,
         true, u"From"_s, u"Until"_s, u"On"_s, {}, {}, {}, false,
         {u"DateListFormula=[Missing]"_s, u"RestrictFormula=oops"_s, u"\tFound: (='Until')"_s},
         {u"\tError: [Missing] not found - must be present when Date Selection activated"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ini.toStdString());
        auto engine = initialise(u"[Report]\nGroupAccessList=None\nGraphAccessList=None\n"_s + c.ini);
        EXPECT_EQ(engine->ok, c.ok);
        EXPECT_EQ(engine->FromName, c.from);
        EXPECT_EQ(engine->ToName, c.to);
        EXPECT_EQ(engine->AsAtName, c.asAt);
        EXPECT_EQ(engine->DateListFields, c.fields);
        EXPECT_EQ(engine->DateListNames, c.names);
        EXPECT_EQ(engine->RestrictFormula, c.restrict);
        EXPECT_EQ(engine->UseRecordSelect, c.useRecordSelect);
        const QStringList log = lines(*engine);
        for (const QString &line : c.logged)
            EXPECT_TRUE(log.contains(line)) << line.toStdString() << "\n" << engine->progressLog->text().toStdString();
        for (const QString &line : c.notLogged)
            EXPECT_FALSE(log.contains(line)) << line.toStdString();
        if (!engine->SelectReportDates) {
            EXPECT_FALSE(engine->progressLog->text().contains(u"Processing"_s));
        }
    }
}

TEST(ReportRules, HeaderInfo)
{
    struct Case
    {
        QString headers;
        bool ok;
        QString info;
    } cases[] = {
        {u"Header1={@Title Header}\nHeader3={@Date Header}\n"_s, true,
         u"1,{@Title Header}\x7f" u"2\x7f" u"3,{@Date Header}\x7f" u"4\x7f" u"5\x7f" u"6\x7f" u"7\x7f" u"8\x7f" u"9"_s},
        {u""_s, true, u"1\x7f" u"2\x7f" u"3\x7f" u"4\x7f" u"5\x7f" u"6\x7f" u"7\x7f" u"8\x7f" u"9"_s},
        {u"Header2={@Nothing}\nHeader9=[Dates]\n"_s, false,
         u"1\x7f" u"2\x7f" u"3\x7f" u"4\x7f" u"5\x7f" u"6\x7f" u"7\x7f" u"8\x7f" u"9"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.headers.toStdString());
        auto engine = initialise(u"[Report]\nGroupAccessList=None\nGraphAccessList=None\n[Headers]\n"_s + c.headers
                                 + u"[Dates]\n{Orders.OrderDate}\n"_s);
        EXPECT_EQ(engine->HeaderInfo, c.info);
        EXPECT_EQ(engine->HeaderInfo.split(del).size(), 9);
        EXPECT_EQ(engine->ok, c.ok);
    }
}

TEST(ReportRules, MissingGroupSectionIsNamed)
{
    // Only [Group 1] exists. Group 2 is still processed and logs an error naming its section, its
    // Name stays empty and ok becomes false.
    auto engine = initialise(u"[Report]\nGroupAccessList=1,2\nGraphAccessList=None\n[Group 1]\nByListFormula={@GroupBy1}\n"_s);
    const QStringList log = lines(*engine);
    EXPECT_TRUE(log.contains(u"Processing Group 1"_s));
    EXPECT_TRUE(log.contains(u"Processing Group 2"_s));
    EXPECT_TRUE(log.contains(u"\tError: '[Group 2]' not found"_s)) << engine->progressLog->text().toStdString();
    EXPECT_FALSE(engine->ok);
    EXPECT_EQ(engine->groups[0].ByListFormula, u"{@GroupBy1}"_s);
    EXPECT_TRUE(engine->groups[1].Name.isEmpty());
}

TEST(ReportRules, GroupSections)
{
    // The list 2,1 makes groups[0] report group 1 (zero-based), read from [Group 2]. A missing
    // Name falls back to the section's name. A section given as GroupNameFormula is an error and
    // leaves the formula empty.
    auto engine = initialise(u"[Report]\nGroupAccessList=2,1\nGraphAccessList=None\n"
                             "[Group 1]\nName=Region\nGroupNameFormula={@Net}\nByListFormula=[Region By]\n"
                             "SortListFormula=[Sums]\n"
                             "[Group 2]\nByListFormula={@GroupBy2}\nGroupNameFormula=[Sums]\n"
                             "[Region By]\n{Customers.Region} // Region~~{@Net}\n{Customers.City}\n"
                             "[Sums]\nSum ({Orders.Amount}) // Total\nCount({Orders.OrderId})\n"_s);
    EXPECT_FALSE(engine->ok); // the group name formula of Group 2 is a section
    ASSERT_EQ(engine->ActiveGroups, 2);
    const groupInfoT &period = engine->groups[0];
    const groupInfoT &region = engine->groups[1];
    EXPECT_EQ(period.groupNo, 1);
    EXPECT_EQ(period.Name, u"Group 2"_s);
    EXPECT_EQ(period.GroupNameFormula, QString());
    EXPECT_EQ(period.ByListFormula, u"{@GroupBy2}"_s);
    // Formula GroupBy2 holds one field. With no "//", its name is the field without braces.
    EXPECT_EQ(period.ByListFields, u"{Orders.OrderDate}"_s);
    EXPECT_EQ(period.ByListNames, u"Orders.OrderDate"_s);
    EXPECT_EQ(period.SortListFields, QString());
    EXPECT_EQ(region.groupNo, 0);
    EXPECT_EQ(region.Name, u"Region"_s);
    EXPECT_EQ(region.GroupNameFormula, u"{@Net}"_s);
    // The [Region By] section is read for fields and names, but the stored ByListFormula becomes
    // {@GroupBy1}, as the next test explains.
    EXPECT_EQ(region.ByListFormula, u"{@GroupBy1}"_s);
    EXPECT_EQ(region.ByListFields, joined({u"{Customers.Region}"_s, u"{Customers.City}"_s}));
    EXPECT_EQ(region.ByListNames, joined({u"Region"_s, u"Customers.City"_s}));
    EXPECT_EQ(region.ByListNameFormulas, joined({u"{@Net}"_s, QString()}));
    // As the expected values show, Sum(…) becomes 1,{field} and Count(…) becomes 2,{field}. A line
    // without "//" keeps its whole text as the name.
    EXPECT_EQ(region.SortListFields, joined({u"1,{Orders.Amount}"_s, u"2,{Orders.OrderId}"_s}));
    EXPECT_EQ(region.SortListNames, joined({u"Total"_s, u"Count({Orders.OrderId})"_s}));

    const QStringList log = lines(*engine);
    // Group 2 comes first: the access list's order.
    EXPECT_LT(log.indexOf(u"Processing Group 2"_s), log.indexOf(u"Processing Group 1"_s));
    for (const QString &line :
         {u"Name=<not found>"_s, u"\tNot found: will use 'Group 2'"_s,
          u"\tFound: (='Region')"_s, u"\tFound: (='{@Net}')"_s, u"\tProcessing Region By]"_s,
          u"\tProcessing Sums]"_s, u"\tProcessing @GroupBy2}"_s, u"\tError: Must be formula ie. '{@formula}'"_s})
        EXPECT_TRUE(log.contains(line)) << line.toStdString() << "\n" << engine->progressLog->text().toStdString();
}

TEST(ReportRules, ByListOfASectionTakesAFormulaNoEarlierGroupTook)
{
    struct Case
    {
        Fixture fixture;
        QString access;
        QStringList byLists;  //!< ByListFormula of [Group 1], [Group 2], ...
        QStringList chosen;   //!< each active group's ByListFormula, in access-list order
        bool ok;
    } cases[] = {
        // No formula named after the section: GroupBy<n>.
        {Fixture::Sales, u"1,2"_s, {u"[By]"_s, u"[By]"_s}, {u"{@GroupBy1}"_s, u"{@GroupBy2}"_s}, true},
        // The section's namesake first, then GroupBy<n> once an earlier group took it.
        {Fixture::Sales, u"1,2"_s, {u"[Net]"_s, u"[Net]"_s}, {u"{@Net}"_s, u"{@GroupBy2}"_s}, true},
        {Fixture::Sales, u"2,1"_s, {u"[Net]"_s, u"[Net]"_s}, {u"{@Net}"_s, u"{@GroupBy1}"_s}, true},
        // An earlier group's own formula reference counts as taken.
        {Fixture::Sales, u"1,2"_s, {u"{@GroupBy2}"_s, u"[By]"_s}, {u"{@GroupBy2}"_s, u"{@Quorvel Ini}"_s}, true},
        // Only earlier groups count: a later group's reference does not.
        {Fixture::Sales, u"1,2"_s, {u"[By]"_s, u"{@GroupBy1}"_s}, {u"{@GroupBy1}"_s, u"{@GroupBy1}"_s}, true},
        // Without GroupBy<n>, the initialization formula; a second group has nothing left.
        {Fixture::FiveGroups, u"3,4"_s, {u"[By]"_s, u"[By]"_s, u"[By]"_s, u"[By]"_s}, {u"{@Quorvel Ini}"_s, QString()},
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.access + u' ' + c.byLists.join(u' ')).toStdString());
        QString ini = u"[Report]\nGroupAccessList="_s + c.access + u"\nGraphAccessList=None\n"_s;
        for (qsizetype g = 0; g < c.byLists.size(); ++g)
            ini += u"[Group %1]\nByListFormula=%2\n"_s.arg(g + 1).arg(c.byLists[g]);
        // Both [By] and [Net] exist, so every section reference resolves and the cases differ only
        // in which formula is chosen.
        ini += u"[By]\n{Customers.City}\n[Net]\n{Customers.Region}\n"_s;
        auto engine = initialise(ini, c.fixture);
        // The chosen formulas are listed in access-list order, matching the order of the groups
        // entries.
        for (qsizetype g = 0; g < c.chosen.size(); ++g)
            EXPECT_EQ(engine->groups[size_t(g)].ByListFormula, c.chosen[g]) << g;
        EXPECT_EQ(engine->ok, c.ok) << engine->progressLog->text().toStdString();
        if (!c.ok) {
            EXPECT_TRUE(lines(*engine).contains(
                u"\tError: a formula must be present for this group - must be present as group is active"_s))
                << engine->progressLog->text().toStdString();
        }
    }
}

// Initialization processing and reading a stored setup back: the order of
// processing and its log, the mandatory [Report], carried-over sections, the
// generic writers and readers with the stored forms of [Report], [Date
// Selection], [Headers] and the group sections, and the variable declarations.

#include "engine/initprocessing.h"
#include "engine/printsession.h"
#include "engine/setuprules.h"
#include "engine/setuptables.h"
#include "engine/tcrwengine.h"
#include "enginefixture.h"
#include "platform/scriptedpromptservice.h"
#include "printengine/reportfixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <tuple>

using namespace qv;
using namespace Qt::Literals::StringLiterals;
using test::del;
using test::joined;

namespace {



// Fixture for these tests: `processing` drives the engine's factory calls, and `engineOn` builds
// bare engines for the writers and readers.
class InitProcessingTest : public test::EngineSessionTest
{
protected:
    //! An engine with \a doc as its setup document and no job: what the
    //! writers fill and the readers read.
    std::unique_ptr<TcrwEngine> engineOn(const iniFile &doc)
    {
        // forRunning with the no-op step processing gives an engine whose setup document is doc,
        // without opening any report job.
        auto engine = TcrwEngine::forRunning(u"none.rpt"_s, doc, &nothing);
        // Readers report a failure by clearing ok, and the tests compare ok with the expected
        // outcome, so each engine starts from a passing state.
        engine->ok = true;
        // Writers and readers log their errors here; the tests read them back through
        // progressLog->text().
        engine->createLog(EngineLogSettings{});
        return engine;
    }

    // Passed to forInitialisation, forVerification and forRunning, and called directly through
    // processInit.
    IniProcessing processing;
    // Step processing whose step does nothing, so engineOn's forRunning does no work on the
    // document beyond taking it as the setup.
    test::StepProcessing nothing{[](TcrwEngine &) {}};
};

//! Positions of \a lines in \a text, each after the one before; -1 for a missing one.
bool inOrder(const QString &text, const QStringList &lines)
{
    // Returns false, and records a test failure naming the line and the whole text, at the first
    // line that is absent after the previous match; otherwise returns true.
    qsizetype at = 0;
    for (const QString &line : lines) {
        at = text.indexOf(line, at);
        if (at < 0) {
            ADD_FAILURE() << "missing or out of order: " << line.toStdString() << "\n" << text.toStdString();
            return false;
        }
        // The next search starts past the whole match, so matches may not overlap. For example,
        // {"ab","b"} in "ab" fails: after "ab", at is 2 and no "b" follows.
        at += line.size();
    }
    return true;
}

} // namespace

// The formula has sections but no [Report], so the mandatory check must stop initialization before
// any count is asked or any section rule runs.
TEST_F(InitProcessingTest, AFormulaWithoutReportFailsBeforeAnyRule)
{
    const QString ini = u"[Date Selection]\r\nFromName=Start\r\n[Dates]\r\n{Orders.OrderDate}"_s;
    const QString path = test::salesReportWithIni(u"noreport.rpt"_s, ini);
    test::MemoryRecord record(path);
    // No old setup is given (nullptr), so nothing is carried over.
    auto engine = TcrwEngine::forInitialisation(record, nullptr, &processing);

    EXPECT_FALSE(engine->ok);
    EXPECT_EQ(engine->status, u"Initialization error - see log file"_s);
    // The log must show the header, the mandatory check, the error and the error footer, then the
    // output block with the setup text and the formula text, which ends with [Dates].
    const QString log = engine->progressLog->text();
    EXPECT_TRUE(inOrder(log, {u"Processing {@Quorvel Ini}"_s, u"Checking for presence of mandatory sections"_s,
                              u"\tError: '[Report]' not found"_s, u"\r\nFinished - ERRORS found (see ABOVE)"_s,
                              u"\r\nInitialization Output"_s, u"\r\n\r\nReport setup text follows\r\n"_s,
                              u"\r\n\r\n\r\nFormula section(s) text follows\r\n"_s, u"[Dates]"_s}));
    // No counts asked, no section rule run, nothing written.
    EXPECT_EQ(engine->TotalGroups, 0);
    // All counts stay zero, which shows the report's counts were never requested.
    EXPECT_EQ(engine->TotalSections, 0);
    EXPECT_EQ(engine->TotalTables, 0);
    EXPECT_EQ(engine->TotalParams, 0);
    EXPECT_TRUE(engine->sections.empty());
    // No section rule logged its [Report] header, and the writers never started.
    EXPECT_FALSE(log.contains(u"\r\n[Report]"_s)) << log.toStdString();
    EXPECT_FALSE(log.contains(u"Writing out processed entries"_s));
    // The stored configuration is exactly the parsed formula text, unchanged by the failed run.
    EXPECT_EQ(record.configDoc().text(), iniFile(ini).text());
}

// The report's formula has a [Report] section, so initialization gets past the mandatory check and
// reaches the counts.
TEST_F(InitProcessingTest, AFailingCountReachesTheConstructorsErrorHandling)
{
    // Without the report's counts nothing can be judged: the failure ends
    // initialization through the engine's constructor, which shows it.
    const QString path = test::salesReportWithIni(u"nocounts.rpt"_s, u"[Report]\r\nSelectReportDates=1"_s);
    // Set only if the failing call names PEGetNGroups, which makes the group count the first count
    // processInit asks for.
    bool raised = false;
    auto engine = test::withOpenReport(path, [&](TcrwEngine &e) {
        e.closeJob(); // every count of the report now fails
        try {
            // Called directly rather than through forInitialisation so the test can catch the
            // TcrwException itself.
            processing.processInit(e);
        } catch (const TcrwException &error) {
            raised = error.function == u"PEGetNGroups"_s;
        }
    });
    EXPECT_TRUE(raised);
}

// A report without a setup formula: initialization uses the default document, and the whole run
// must log no "Error: " line.
TEST_F(InitProcessingTest, TheDefaultDocumentInitialisesWithoutErrorLines)
{
    const QString path = test::writeReport(u"noini.rpt"_s, test::customerReportText(false));
    test::MemoryRecord record(path);
    // One Yes answer is queued, so a prompt raised during this initialisation is answered Yes.
    prompts.addAnswer(PromptAnswer::Yes);
    auto engine = TcrwEngine::forInitialisation(record, nullptr, &processing);

    const QString log = engine->progressLog->text();
    EXPECT_TRUE(engine->ok) << log.toStdString();
    EXPECT_EQ(engine->status, u"CrwEngine: All ok"_s);
    EXPECT_FALSE(log.contains(u"Error: "_s)) << log.toStdString();
    QStringList order{u"{@Quorvel Ini} MISSING - Using Defaults"_s, u"Checking for presence of mandatory sections"_s,
                      u"\tFound: '[Report]'"_s};
    // Every entry of setup::sections() must appear as a header line, in table order, after the
    // mandatory check.
    for (const setup::SectionDef &s : setup::sections())
        order << u"\r\n["_s + QString::fromLatin1(s.name) + u']';
    // After the sections come the writing step, the no-errors footer, three rows of 59 asterisks
    // and the output block with the report setup text.
    order << u"\r\n\r\nWriting out processed entries\r\n\r\n"_s << u"\r\nFinished - no errors"_s
          << u"\r\n"_s + QString(59, u'*') + u"\r\n"_s + QString(59, u'*') + u"\r\n"_s + QString(59, u'*')
          << u"\r\nInitialization Output"_s << u"\r\n\r\nReport setup text follows\r\n"_s << u"[Report]"_s;
    EXPECT_TRUE(inOrder(log, order));
    // No formula text block is printed, because the report carries no setup formula.
    EXPECT_FALSE(log.contains(u"Formula section(s) text follows"_s));

    const iniFile &doc = record.configDoc();
    // The key is looked up exactly as it is stored; it holds "0" because defaults were used
    // instead of a formula.
    EXPECT_EQ(doc.getString(u"Report", u"HasIniFormuula"_s, u"?"_s, 99), u"0"_s);
    EXPECT_GT(engine->TotalSections, 0);
    // The stored TotalSections matches the engine's own count, and the engine holds one section
    // record for each section.
    EXPECT_EQ(doc.getString(u"Report", u"TotalSections"_s, u"?"_s, 99), QString::number(engine->TotalSections));
    // The customer report has one table and one parameter, and no groups.
    EXPECT_EQ(doc.getString(u"Report", u"TotalTables"_s, u"?"_s, 99), u"1"_s);
    EXPECT_EQ(doc.getString(u"Report", u"TotalParams"_s, u"?"_s, 99), u"1"_s);
    EXPECT_EQ(engine->sections.size(), size_t(engine->TotalSections));
    EXPECT_EQ(engine->params.size(), 1u);
    EXPECT_TRUE(engine->groups.empty());
}

// Checks the progress log's settings and first line for an initialization that has a setup
// formula.
TEST_F(InitProcessingTest, TheLogIsMadeForTheReport)
{
    const QString path = test::salesReportWithIni(u"logged.rpt"_s, u"[Report]"_s);
    test::MemoryRecord record(path);
    auto engine = TcrwEngine::forInitialisation(record, nullptr, &processing);
    auto *log = dynamic_cast<TextLog *>(engine->progressLog.get());
    ASSERT_NE(log, nullptr);
    // The title is "Checking: '" followed by the report path, with no closing quote.
    EXPECT_EQ(log->settings().title, u"Checking: '"_s + path);
    EXPECT_EQ(log->settings().saveFileName, u"Progress.log"_s);
    EXPECT_EQ(log->settings().positionName, u"iniProcessing"_s);
    EXPECT_EQ(log->settings().helpTopic, 81800);
    EXPECT_TRUE(log->text().startsWith(u"Processing {@Quorvel Ini}\r\n"_s)) << log->text().toStdString();
    // HasIniFormuula is "1" here because the report has a setup formula; the sales report has two
    // groups.
    EXPECT_EQ(record.configDoc().getString(u"Report", u"HasIniFormuula"_s, u"?"_s, 99), u"1"_s);
    EXPECT_EQ(record.configDoc().getString(u"Report", u"TotalGroups"_s, u"?"_s, 99), u"2"_s);
}

// Pins which section names are carried over from an old setup, including case variants, and checks
// that initialization copies exactly those.
TEST_F(InitProcessingTest, CarriedOverSectionsAreCopiedFromTheOldSetup)
{
    struct Case
    {
        QString name;
        bool carried;
    } cases[] = {
        {u"Run Options Defaults"_s, true},   {u"My Defaults here"_s, true}, {u"run options"_s, true},
        {u"RECORD RESTRICTIONS"_s, true},    {u"Initialization Code"_s, true}, {u"Database Setup"_s, true},
        {u"parameter setup"_s, true},        {u"Some defaults"_s, false},  {u"Report"_s, false},
        {u"Date Selection"_s, false},        {u"Headers"_s, false},        {u"Group 1"_s, false},
        {u"Other"_s, false},
    };
    QString oldText;
    for (const Case &c : cases) {
        EXPECT_EQ(setup::isCarriedOverSection(c.name), c.carried) << c.name.toStdString();
        // Every section of the old setup gets OldKey=old, so each case can see whether its old
        // contents survived.
        oldText += u'[' + c.name + u"]\r\nOldKey=old\r\n"_s;
    }
    const iniFile old(oldText);
    const QString path = test::salesReportWithIni(u"carried.rpt"_s, u"[Report]"_s);
    test::MemoryRecord record(path);
    // For each name, OldKey survives only when the section is carried over; sections rebuilt by
    // initialization lose it.
    auto engine = TcrwEngine::forInitialisation(record, &old, &processing);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(record.configDoc().getString(c.name, u"OldKey"_s, QString(), 99) == u"old", c.carried);
    }
}

// Each section in the table must have all three rules (init, write, read); an id outside the
// table, such as 99, gives no rules.
TEST_F(InitProcessingTest, EverySectionOfTheTableHasItsRules)
{
    for (const setup::SectionDef &s : setup::sections()) {
        const setup::SectionRules *rules = setup::sectionRules(s.id);
        ASSERT_NE(rules, nullptr) << s.name;
        EXPECT_TRUE(rules->init && rules->write && rules->read) << s.name;
    }
    EXPECT_EQ(setup::sectionRules(99), nullptr);
}

// readNumber behaves like atol, clamped to int. Leading spaces are skipped, reading stops at the
// first non-digit, a sign is accepted, and text with no digits, or empty text, gives 0.
TEST_F(InitProcessingTest, StoredNumbersReadLikeAtol)
{
    const struct
    {
        QString text;
        long value;
    } cases[] = {{u"12"_s, 12}, {u" 7x"_s, 7}, {u"-3"_s, -3}, {u"+4"_s, 4}, {u"x1"_s, 0}, {QString(), 0}, {u"0012"_s, 12},
                   {u"99999999999"_s, INT_MAX}, {u"4294967306"_s, INT_MAX}, {u"-99999999999"_s, INT_MIN},
                   {QString(500, u'9'), INT_MAX}};
    // Overflow clamps and never wraps: "4294967306" is 2^32+10, yet it gives INT_MAX and not 10.
    // Five hundred nines also give INT_MAX, and "-99999999999" gives INT_MIN.
    for (const auto &c : cases)
        EXPECT_EQ(setup::readNumber(c.text), c.value) << c.text.toStdString();
}

namespace {

//! What the four sections' writers store and their readers give back.
QStringList snapshot(const TcrwEngine &e)
{
    // Compares only what the writers store. Groups beyond ActiveGroups, graphs beyond ActiveGraphs
    // and sections beyond TotalSections are left out, so spare vector slots never make two
    // snapshots differ.
    QStringList s;
    s << QStringLiteral("counts %1 %2 %3 %4 %5 %6 %7 %8")
             .arg(e.TotalTables)
             .arg(e.TotalParams)
             .arg(e.ActiveParams)
             .arg(e.TotalGroups)
             .arg(e.ActiveGroups)
             .arg(e.TotalGraphs)
             .arg(e.ActiveGraphs)
             .arg(e.TotalSections);
    // The ten flags are formatted side by side as one string, so any flag that changes on the
    // round trip changes this line.
    s << QStringLiteral("flags %1%2%3%4%5%6%7%8%9%10")
             .arg(e.SelectReportDates)
             .arg(e.UseSavedData)
             .arg(e.UseSavedDataLock)
             .arg(e.UseSavedRecordSelection)
             .arg(e.UseSavedRecordSelLock)
             .arg(e.UseSavedGroupSelection)
             .arg(e.UseSavedGroupSelLock)
             .arg(e.SortDetail)
             .arg(e.UseRecordSelect)
             .arg(e.hasIniFormula);
    s << e.SetupFormulaName << e.SelectListAlias << e.DetailSortFields << e.DetailSortNames << e.MacroListFormula
      << e.FromName << e.ToName << e.AsAtName << e.RestrictFormula << e.DateListFields << e.DateListNames
      << e.HeaderInfo;
    for (int i = 0; i < e.ActiveGroups; ++i) {
        const groupInfoT &g = e.groups[size_t(i)];
        s << QStringLiteral("group %1").arg(g.groupNo) << g.Name << g.GroupNameFormula << g.ByListFormula
          << g.ByListFields << g.ByListNames << g.ByListNameFormulas << g.SortListFields << g.SortListNames;
    }
    for (int i = 0; i < e.ActiveGraphs; ++i)
        s << QStringLiteral("graph %1").arg(e.graphs[size_t(i)].graphNo);
    for (int i = 0; i < e.TotalSections; ++i) {
        const sectionInfoT &x = e.sections[size_t(i)];
        s << QStringLiteral("section %1 %2 %3 %4 %5 %6")
                 .arg(x.code)
                 .arg(x.area)
                 .arg(x.sectionNo)
                 .arg(x.groupNo)
                 .arg(x.shown)
                 .arg(x.graphCount);
    }
    return s;
}

// Runs the four writers on e's setup document; readAll runs the matching readers in the same
// order.
void writeAll(TcrwEngine &e)
{
    setup::writeReport(e);
    setup::writeDateSelection(e);
    setup::writeHeaders(e);
    setup::writeGroups(e);
}

void readAll(TcrwEngine &e)
{
    setup::readReport(e);
    setup::readDateSelection(e);
    setup::readHeaders(e);
    setup::readGroups(e);
}

// Each tuple is (code, shown, graph count), and TotalSections is kept equal to the number of
// tuples.
void setSections(TcrwEngine &e, std::initializer_list<std::tuple<int, bool, int>> codes)
{
    e.TotalSections = int(codes.size());
    e.sections.resize(codes.size());
    size_t i = 0;
    for (const auto &[code, shown, graphs] : codes) {
        e.sections[i].setCode(code);
        e.sections[i].shown = shown;
        e.sections[i++].graphCount = graphs;
    }
}

// active lists group numbers, which fill the first slots in order. For example, {0, 2, 3} puts
// group 2 in slot 1.
void setGroups(TcrwEngine &e, int total, std::initializer_list<int> active)
{
    e.TotalGroups = total;
    e.ActiveGroups = int(active.size());
    // The vector always has at least two slots, even when total is 0 or 1.
    e.groups.resize(size_t(std::max(total, 2)));
    size_t i = 0;
    for (int no : active) {
        groupInfoT &g = e.groups[i++];
        g.groupNo = no;
        g.Name = u"Group name "_s + QString::number(no);
        // The formula name uses the group number plus one, so group 2 gets {@GroupBy3}.
        g.ByListFormula = u"{@GroupBy"_s + QString::number(no + 1) + u'}';
        g.ByListFields = joined({u"{Customers.Region}"_s, u"{Orders.OrderDate}"_s});
        g.ByListNames = joined({u"Region"_s, u"Order date"_s});
        // The second list item is empty, so an empty element must survive the round trip.
        g.ByListNameFormulas = joined({u"{@f}"_s, QString()});
    }
}

} // namespace

// Each case sets engine fields, writes them, checks chosen stored entries, then reads the document
// into a fresh engine and compares snapshots.
TEST_F(InitProcessingTest, StoredFormsReadBackIntoTheSameValues)
{
    struct Case
    {
        const char *name;
        std::function<void(TcrwEngine &)> set;
        QList<std::tuple<QString, QString, QString>> stored; //!< section, key, value (null: no key)
    } cases[] = {
        {"a report without groups, graphs or options",
         [](TcrwEngine &e) {
             // UseSavedDataLock and HasIniFormuula are left at the engine's starting values, which
             // are stored as "1".
             e.TotalTables = 1;
             e.TotalParams = 1;
             e.SetupFormulaName = u"<none>"_s;
             e.FromName = u"From"_s, e.ToName = u"To"_s, e.AsAtName = u"As At"_s;
             e.HeaderInfo = joined({u"1"_s, u"2"_s, u"3"_s});
             // Each section is stored as a shown digit, a graph-count digit, then the code. For
             // example, (2000, shown, 0 graphs) gives "102000", and (7000, hidden) gives "007000".
             setSections(e, {{2000, true, 0}, {4000, true, 0}, {7000, false, 0}});
         },
         {{u"Report"_s, u"GroupAccessList"_s, QString()}, {u"Report"_s, u"GraphAccessList"_s, QString()},
          {u"Report"_s, u"SelectListAlias"_s, QString()}, {u"Report"_s, u"MacroListFormula"_s, QString()},
          {u"Report"_s, u"DetailSortFields"_s, QString()}, {u"Report"_s, u"SortDetail"_s, u"0"_s},
          {u"Report"_s, u"UseSavedDataLock"_s, u"1"_s}, {u"Report"_s, u"HasIniFormuula"_s, u"1"_s},
          {u"Report"_s, u"SectionCodes"_s, u"102000,104000,007000"_s},
          {u"Date Selection"_s, u"FromName"_s, u"From"_s}, {u"Date Selection"_s, u"UseRecordSelect"_s, QString()},
          {u"Headers"_s, u"HeaderInfo"_s, joined({u"1"_s, u"2"_s, u"3"_s})}}},
        {"groups, graphs, sections with graphs and every option",
         [](TcrwEngine &e) {
             // Only the first ActiveGraphs graphs are stored: graph numbers 1 and 13 give
             // GraphAccessList "1,13".
             e.TotalTables = 2, e.TotalParams = 3, e.ActiveParams = 2, e.TotalGraphs = 14, e.ActiveGraphs = 2;
             // Groups 0, 2 and 3 give GroupAccessList "0,2,3". Group n is stored as [Group n+1],
             // so [Group 2] gets no Name, because group 1 is not active.
             setGroups(e, 5, {0, 2, 3});
             e.groups[0].GroupNameFormula = u"{@Net}"_s;
             e.groups[1].SortListFields = joined({u"1,{Orders.Amount}"_s, u"2,{Orders.Amount}"_s});
             e.groups[1].SortListNames = joined({u"Total"_s, u"Count"_s});
             e.graphs.resize(3);
             e.graphs[0].graphNo = 1, e.graphs[1].graphNo = 13;
             // The graph count is stored as a single character counted up from '0'. For example,
             // 12 graphs give '0'+12, which is '<', so "1<8025"; 9 graphs give "194000".
             setSections(e, {{3025, true, 0}, {8025, true, 12}, {5001, false, 1}, {4000, true, 9}});
             e.SelectReportDates = true, e.UseSavedData = true, e.UseSavedDataLock = false;
             e.UseSavedRecordSelection = true, e.UseSavedRecordSelLock = false, e.UseSavedGroupSelLock = false;
             e.SortDetail = true, e.UseRecordSelect = false, e.hasIniFormula = false;
             e.SetupFormulaName = u"{@Setup}"_s, e.SelectListAlias = u"Regions"_s;
             e.DetailSortFields = joined({u"{Orders.OrderDate}"_s, u"{@Net}"_s});
             e.DetailSortNames = joined({u"Order date"_s, u"Net"_s});
             e.MacroListFormula = joined({u"@Title Header"_s});
             e.FromName = u"Start"_s, e.ToName = u"End"_s, e.AsAtName = u"On"_s;
             e.RestrictFormula = u"@Date Range"_s;
             e.DateListFields = joined({u"{Orders.OrderDate}"_s});
             e.DateListNames = joined({u"Order date"_s});
             e.HeaderInfo = joined({u"1,{@Title Header}"_s, u"2"_s, u"3,{@Date Header}"_s});
         },
         {{u"Report"_s, u"GroupAccessList"_s, u"0,2,3"_s}, {u"Report"_s, u"GraphAccessList"_s, u"1,13"_s},
          {u"Report"_s, u"SectionCodes"_s, u"103025,1<8025,015001,194000"_s},
          {u"Report"_s, u"HasIniFormuula"_s, u"0"_s}, {u"Date Selection"_s, u"RestrictFormula"_s, u"@Date Range"_s},
          {u"Date Selection"_s, u"UseRecordSelect"_s, u"0"_s}, {u"Group 3"_s, u"Name"_s, u"Group name 2"_s},
          {u"Group 1"_s, u"GroupNameFormula"_s, u"{@Net}"_s}, {u"Group 4"_s, u"SortListFields"_s, QString()},
          {u"Group 2"_s, u"Name"_s, QString()}}},
        {"date selection by record selection and one group without name formulas",
         [](TcrwEngine &e) {
             // When dates are chosen through record selection, RestrictFormula is absent,
             // UseRecordSelect is "1", and a group with no name formulas stores neither
             // ByListNameFormulas nor GroupNameFormula.
             setGroups(e, 1, {0});
             e.groups[0].ByListNameFormulas.clear();
             e.groups[0].ByListFields = u"{Customers.Region}"_s, e.groups[0].ByListNames = u"Region"_s;
             e.SelectReportDates = true, e.UseRecordSelect = true;
             e.FromName = u"From"_s, e.ToName = u"To"_s, e.AsAtName = u"As At"_s;
             e.DateListFields = joined({u"{Orders.OrderDate}"_s, u"{@Net}"_s});
             e.DateListNames = joined({u"Order date"_s, u"Net"_s});
             e.HeaderInfo = u"1"_s;
             e.SetupFormulaName = u"<none>"_s;
             setSections(e, {{1000, true, 0}});
         },
         {{u"Date Selection"_s, u"RestrictFormula"_s, QString()}, {u"Date Selection"_s, u"UseRecordSelect"_s, u"1"_s},
          {u"Group 1"_s, u"ByListNameFormulas"_s, QString()}, {u"Group 1"_s, u"GroupNameFormula"_s, QString()}}},
        {"lists and section codes far longer than a line of the old capacities read back whole",
         [](TcrwEngine &e) {
             // Sixty list items and 150 sections produce long stored values that must read back
             // whole; this case checks only the round trip.
             setGroups(e, 1, {0});
             QStringList fields, names;
             for (int i = 0; i < 60; ++i) {
                 fields << u"{Customers.Field%1}"_s.arg(i);
                 names << u"Field number %1"_s.arg(i);
             }
             e.groups[0].ByListFields = fields.join(del), e.groups[0].ByListNames = names.join(del);
             e.groups[0].ByListNameFormulas.clear();
             e.SortDetail = true, e.DetailSortFields = fields.join(del), e.DetailSortNames = names.join(del);
             e.FromName = u"From"_s, e.ToName = u"To"_s, e.AsAtName = u"As At"_s;
             e.HeaderInfo = u"1"_s, e.SetupFormulaName = u"<none>"_s;
             e.TotalSections = 150;
             e.sections.resize(150);
             // The codes run 3000 to 3024 repeatedly, and shown alternates between sections, so
             // every stored code differs from its neighbour.
             for (int i = 0; i < 150; ++i) {
                 e.sections[size_t(i)].setCode(3000 + i % 25);
                 e.sections[size_t(i)].shown = i % 2;
             }
         },
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The starting document holds DetailSortFormula in [Report], which the writer must remove,
        // and SortListFormula in [Group 4], which no writer touches.
        auto written = engineOn(iniFile(u"[Report]\r\nDetailSortFormula={@x}\r\n[Group 4]\r\nSortListFormula=[s]"_s));
        c.set(*written);
        writeAll(*written);
        const iniFile &doc = *written->setupDoc;
        for (const auto &[section, key, value] : c.stored) {
            SCOPED_TRACE((section + u'/' + key).toStdString());
            const iniSection *s = doc.findSection(section);
            const iniEntry *entry = s ? s->findEntry(key) : nullptr;
            // A null expected value means the writer must not store the key at all.
            if (value.isNull())
                EXPECT_EQ(entry, nullptr) << doc.text().toStdString();
            else
                EXPECT_EQ(entry ? entry->value() : u"<none>"_s, value) << doc.text().toStdString();
        }
        // Init-only entries are removed; what is not stored stays as written.
        EXPECT_EQ(doc.findSection(u"Report")->findEntry(u"DetailSortFormula"), nullptr);
        EXPECT_EQ(doc.getString(u"Group 4", u"SortListFormula"_s, QString(), 99), u"[s]"_s);

        // A fresh engine reads the written document, so every value it holds comes from the stored
        // text.
        auto read = engineOn(doc);
        readAll(*read);
        EXPECT_TRUE(read->ok) << read->progressLog->text().toStdString();
        EXPECT_EQ(snapshot(*read), snapshot(*written)) << doc.text().toStdString();
        // The readers size the parameter, group and graph vectors to at least two entries each,
        // even when the counts are smaller.
        EXPECT_GE(read->params.size(), 2u);
        EXPECT_GE(read->groups.size(), 2u);
        EXPECT_GE(read->graphs.size(), 2u);
    }
}

TEST_F(InitProcessingTest, WithoutDateSelectionOnlyTheNamesAreStored)
{
    // SelectReportDates stays false, so only the three names are stored: the old DateListFormula
    // goes, and FromName=x is overwritten.
    auto written = engineOn(iniFile(u"[Date Selection]\r\nDateListFormula=[d]\r\nFromName=x"_s));
    written->FromName = u"From"_s, written->ToName = u"To"_s, written->AsAtName = u"As At"_s;
    written->RestrictFormula = u"@Date Range"_s, written->UseRecordSelect = true;
    written->DateListFields = u"{Orders.OrderDate}"_s, written->DateListNames = u"Order date"_s;
    setup::writeDateSelection(*written);
    // Exactly three entries remain, although RestrictFormula, UseRecordSelect and the date lists
    // were set before writing.
    EXPECT_EQ(written->setupDoc->findSection(u"Date Selection")->entryCount(), 3);

    auto read = engineOn(*written->setupDoc);
    // The reader does not touch RestrictFormula when dates are not selected, so a value set
    // beforehand survives.
    read->RestrictFormula = u"kept"_s;
    setup::readDateSelection(*read);
    EXPECT_TRUE(read->ok) << read->progressLog->text().toStdString();
    EXPECT_EQ(read->FromName, u"From"_s);
    EXPECT_EQ(read->AsAtName, u"As At"_s);
    EXPECT_EQ(read->RestrictFormula, u"kept"_s);
    EXPECT_FALSE(read->UseRecordSelect);
}

TEST_F(InitProcessingTest, HeadersWithoutInfoAreRemovedWhole)
{
    // With HeaderInfo empty, the writer removes the whole [Headers] section, not just its entries.
    auto engine = engineOn(iniFile(u"[Headers]\r\nHeader1={@Title Header}\r\nHeader2=x"_s));
    setup::writeHeaders(*engine);
    EXPECT_EQ(engine->setupDoc->findSection(u"Headers"), nullptr);

    engine = engineOn(iniFile(u"[Headers]\r\nHeader1={@Title Header}\r\nHeader2=x"_s));
    engine->HeaderInfo = joined({u"1,{@Title Header}"_s, u"2"_s});
    setup::writeHeaders(*engine);
    // With HeaderInfo set, the section keeps only that one entry; the old Header1 and Header2
    // lines are gone.
    EXPECT_EQ(engine->setupDoc->text(), u"[Headers]\r\nHeaderInfo="_s + engine->HeaderInfo + u"\r\n"_s);
}

// Each case removes one key from a fully written setup. A required key makes the reader clear ok
// and log an error naming the section and the entry's identifier; an optional one leaves ok true.
TEST_F(InitProcessingTest, AMissingStoredKeyIsAnErrorNamingItsSection)
{
    // A stored setup that has everything, then loses one key at a time.
    auto written = engineOn(iniFile(u"; <empty>"_s));
    // Active groups 0 and 1 are stored as [Group 1] and [Group 2]; only group 1 gets sort lists
    // and a name formula, so those keys exist to be removed.
    setGroups(*written, 3, {0, 1});
    written->groups[1].SortListFields = u"1,{Orders.Amount}"_s, written->groups[1].SortListNames = u"Total"_s;
    written->groups[1].GroupNameFormula = u"{@Net}"_s;
    written->SelectReportDates = true, written->SortDetail = true;
    written->DetailSortFields = u"{Orders.OrderDate}"_s, written->DetailSortNames = u"Order date"_s;
    written->SetupFormulaName = u"<none>"_s, written->SelectListAlias = u"a"_s;
    written->FromName = u"F"_s, written->ToName = u"T"_s, written->AsAtName = u"A"_s, written->RestrictFormula = u"@r"_s;
    written->DateListFields = u"{Orders.OrderDate}"_s, written->DateListNames = u"Order date"_s;
    written->HeaderInfo = u"1"_s, written->MacroListFormula = u"@Title Header"_s;
    writeAll(*written);

    struct Case
    {
        QString section, key;
        QString error; //!< empty: allowed to be missing
    } cases[] = {
        {u"Report"_s, u"TotalTables"_s, u"\r\nError: Unknown [Report] section entry identifier [#=1]"_s},
        {u"Report"_s, u"HasIniFormuula"_s, u"\r\nError: Unknown [Report] section entry identifier [#=24]"_s},
        {u"Report"_s, u"GroupAccessList"_s, u"\r\nError: Unknown [Report] section entry identifier [#=4]"_s},
        {u"Report"_s, u"DetailSortNames"_s, u"\r\nError: Unknown [Report] section entry identifier [#=23]"_s},
        {u"Report"_s, u"MacroListFormula"_s, QString()},
        {u"Report"_s, u"SelectListAlias"_s, QString()},
        {u"Date Selection"_s, u"ToName"_s, u"\r\nError: Unknown [Date Selection] section entry identifier [#=26]"_s},
        {u"Date Selection"_s, u"RestrictFormula"_s,
         u"\r\nError: Unknown [Date Selection] section entry identifier [#=28]"_s},
        {u"Headers"_s, u"HeaderInfo"_s, u"\r\nError: Unknown [Headers] section entry identifier [#=42]"_s},
        {u"Group 2"_s, u"Name"_s, u"\r\nError: Unknown [Group 2] section entry identifier [#=50]"_s},
        {u"Group 1"_s, u"ByListFields"_s, u"\r\nError: Unknown [Group 1] section entry identifier [#=52]"_s},
        {u"Group 2"_s, u"GroupNameFormula"_s, QString()},
        {u"Group 2"_s, u"SortListFields"_s, QString()},
        {u"Group 2"_s, u"SortListNames"_s, QString()},
        {u"Group 2"_s, u"ByListNameFormulas"_s, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.section + u'/' + c.key).toStdString());
        // Each case works on a copy, so only one key is missing at a time.
        iniFile doc = *written->setupDoc;
        // This confirms the key was written; otherwise the case would test nothing.
        ASSERT_NE(doc.findSection(c.section)->findEntry(c.key), nullptr);
        doc.findSection(c.section)->removeEntry(c.key);
        auto read = engineOn(doc);
        readAll(*read);
        const QString log = read->progressLog->text();
        // ok must be false exactly when an error is expected.
        EXPECT_EQ(read->ok, c.error.isEmpty()) << log.toStdString();
        if (!c.error.isEmpty()) {
            EXPECT_TRUE(log.contains(c.error)) << log.toStdString();
        }
    }
}

// Verification loads the stored setup from a record, and running loads it from a run document;
// both go through the same readers.
TEST_F(InitProcessingTest, LoadingAStoredSetupReadsTheRecordOrTheRunDocument)
{
    // The default document lacks every stored key: verification fails.
    const QString path = test::salesReportWithIni(u"verify.rpt"_s, u"[Report]"_s);
    // The default text has none of the stored keys, so verification fails and asks for the report
    // to be initialised again.
    test::MemoryRecord bad(path, iniFile::defaultText());
    auto engine = TcrwEngine::forVerification(bad, &processing);
    EXPECT_FALSE(engine->ok);
    EXPECT_EQ(engine->status, u"Stored setup error - re-initialise report"_s);

    // A stored setup written by the writers reads back, from the record ...
    auto written = engineOn(iniFile(u"; <empty>"_s));
    written->TotalTables = 2, written->SelectListAlias = u"Regions"_s, written->HeaderInfo = u"1"_s;
    // The table vector is sized to match TotalTables before writeDatabaseSetup runs.
    written->tables.resize(2);
    written->SetupFormulaName = u"<none>"_s;
    written->FromName = u"From"_s, written->ToName = u"To"_s, written->AsAtName = u"As At"_s;
    writeAll(*written);
    setup::writeDatabaseSetup(*written); // without it the reader finds no tables
    test::MemoryRecord good(path, written->setupDoc->text());
    engine = TcrwEngine::forVerification(good, &processing);
    EXPECT_TRUE(engine->ok) << engine->status.toStdString();
    // When loaded from a record, the engine reads the record's own config document, not a copy.
    EXPECT_EQ(engine->setupDoc, &good.configDoc());
    EXPECT_EQ(engine->TotalTables, 2);
    EXPECT_EQ(engine->SelectListAlias, u"Regions"_s);

    // ... and from the run document.
    engine = TcrwEngine::forRunning(path, *written->setupDoc, &processing);
    EXPECT_TRUE(engine->ok) << engine->status.toStdString();
    EXPECT_EQ(engine->setupDoc, engine->runDoc.get());
    EXPECT_EQ(engine->SelectListAlias, u"Regions"_s);
    EXPECT_EQ(engine->status, u"CrwEngine: No reported errors"_s);
}

TEST(ExtractFormulaSections, RawLinesOfTheFirstHeaderOfEachFormulaSection)
{
    //! Each section of the result as "name: line|line", in document order.
    const auto sectionsOf = [](const std::optional<iniFile> &doc) {
        // A missing result (nullopt) gives an empty list, which matches the cases that expect no
        // document.
        QStringList out;
        if (!doc)
            return out;
        // Sections are walked from index 1 until sectionAt returns null, and entries from index 0.
        for (int n = 1; const iniSection *section = doc->sectionAt(n); ++n) {
            QStringList entries;
            for (int i = 0; const iniEntry *e = section->entryAt(i); ++i)
                entries << iniSection::entryText(e);
            out << section->name() + u": "_s + entries.join(u'|');
        }
        return out;
    };
    const struct
    {
        const char *what;
        QString formula;
        QStringList sections; // empty: no result document
    } cases[] = {
        {"only the first header of a name counts",
         u"[Report]\r\n[Fields]\r\n{a}\r\n{b}//x\r\n[Report Two]\r\n[Fields]\r\n{c}\r\n"_s,
         {u"Fields: {a}|{b}//x"_s}},
        {"headers match in any case; the name is the document's",
         u"[FIELDS]\r\n{a}\r\n[Report]\r\n[fields]\r\n{b}"_s, {u"FIELDS: {a}"_s}},
        {"comment lines are skipped, nothing is cut at // inside a line",
         u"[Report]\r\n[L]\r\n; note\r\n// note\r\n  {a} // named  \r\n\r\n"_s, {u"L: {a} // named"_s}},
        {"known and group sections are not formula sections; All Groups is",
         u"[Report]\r\nx=1\r\n[Group 1]\r\nName=a\r\n[All Groups]\r\n{g}\n[Headers]\nHeader1={@h}"_s,
         {u"All Groups: {g}"_s}},
        {"lines with the same text before = collapse into one", u"[Report]\r\n[S]\r\nk=1\r\nk=2\r\n"_s,
         {u"S: k=2"_s}},
        {"no section with lines: no document", u"[Report]\r\n[Empty]\r\n; only a comment\r\n"_s, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(sectionsOf(extractFormulaSections(c.formula)), c.sections);
    }
}

TEST(SetupVariables, DeclarationsListEveryVariableAndGroupArray)
{
    // The exact text matters. It starts with BeforeReadingRecords, every declaration ends with ";
    // ", and each group variable is followed by its array form with an A suffix.
    const QString expected =
        u"BeforeReadingRecords; DateVar qvFromDate; DateVar qvToDate; DateVar qvAsAtDate; DateVar qvRunDate; "
        "TimeVar qvRunTime; DateTimeVar qvRunDateTime; StringVar qvFromDateName; StringVar qvToDateName; "
        "StringVar qvAsAtDateName; StringVar qvDateSelectField; StringVar qvDateSelectName; "
        "StringVar qvDateSelectCode; StringVar qvDateSelectText; StringVar qvDateSelectTextLong; "
        "StringVar qvDateSelectFormula; StringVar qvReportViewName; StringVar qvReportOnCode; "
        "StringVar qvListSelectCode; StringVar qvReportOnName; StringVar qvListSelectName; "
        "StringVar qvRecordSelect; StringVar qvGroupSelect; StringVar qvCoName; StringVar qvRptName; "
        "StringVar qvUserName; StringVar qvUserFullName; StringVar qvUserGroup; StringVar qvUserNum; "
        "StringVar qvSessionNum; StringVar qvFileDetails; StringVar qvFileName; StringVar qvFileFullName; "
        "DateTimeVar qvFileDateTime; "
        "StringVar qvGroupBy; StringVar array qvGroupByA; StringVar qvGroupByCode; StringVar array qvGroupByCodeA; "
        "StringVar qvGroupType; StringVar array qvGroupTypeA; StringVar qvGroupOrder; StringVar array qvGroupOrderA; "
        "StringVar qvGroupOrderType; StringVar array qvGroupOrderTypeA; "
        "StringVar qvGroupTopBotN; StringVar array qvGroupTopBotNA; "_s;
    EXPECT_EQ(TcrwEngine::variableDeclarations(), expected);
}

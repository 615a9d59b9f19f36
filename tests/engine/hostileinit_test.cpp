// Initialization and stored setups written by a hostile or careless author:
// every input gives log lines and a clear outcome, never a crash, a hang or
// memory out of proportion to the input.

#include "engine/initprocessing.h"
#include "engine/inifile.h"
#include "engine/printsession.h"
#include "engine/tcrwengine.h"
#include "enginefixture.h"
#include "platform/scriptedpromptservice.h"
#include "printengine/reportfixture.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace Qt::Literals::StringLiterals;

namespace {

//! The sample's initialization formula, which initializes cleanly; the
//! cases below change it.
const QString kGood = uR"([Report]
GroupAccessList=1,2
GraphAccessList=1
SelectReportDates=1
UseSavedData=Never
UseSavedRecordSelection=Optional
UseSavedGroupSelection=Never
DetailSortFormula=[Detail Sort]
[Date Selection]
FromName=Orders From
ToName=Orders To
AsAtName=Orders As At
DateListFormula=[Date Fields]
RestrictFormula={@Date Range}
[Headers]
Header1={@Title Header}
[Group 1]
Name=Region
ByListFormula=[Region By]
SortListFormula=[Region Sort]
[Group 2]
Name=Period
ByListFormula=[Period By]
[Detail Sort]
{Orders.OrderDate} // Order date
{Orders.Amount} // Amount
[Date Fields]
{Orders.OrderDate} // Order date
[Region By]
{Customers.Region} // Region
[Region Sort]
Sum ({Orders.Amount}) // Total amount
[Period By]
{Orders.OrderDate} // Order date)"_s;

// Takes the text by value and changes only that copy, so kGood stays intact. QString::replace
// changes every occurrence of from, and it returns the text unchanged when from is absent. Each
// case therefore depends on its from string actually appearing in kGood.
QString replaced(QString text, const QString &from, const QString &to)
{
    return text.replace(from, to);
}

// Every case builds a fresh engine through initialise. The fixture holds one IniProcessing and one
// report path, and both are shared by initialisation and by the read-back through
// TcrwEngine::forVerification.
class HostileInit : public test::EngineSessionTest
{
protected:
    //! Initializes the sales report with \a iniText as its formula text, put
    //! in place after the report has loaded, so that any character reaches
    //! the rules.
    std::unique_ptr<TcrwEngine> initialise(const QString &iniText, test::MemoryRecord &record)
    {
        // The lambda runs against the opened engine, and record is handed along with it. Whatever
        // the run stores goes into record, and the caller later reads it back as a stored setup.
        return test::withOpenReport(
            report,
            [&](TcrwEngine &e) {
                // The document parsed from iniText replaces the report's own setup. setupDoc is
                // then taken from the report, so it refers to the document just set rather than to
                // one read at load.
                e.report->setConfigDoc(iniFile(iniText));
                e.setupDoc = &e.report->configDoc();
                // When no formula sections come out of iniText, the reset leaves the engine with
                // none, instead of whatever the load put there.
                if (std::optional<iniFile> sections = extractFormulaSections(iniText))
                    e.formulaSections = std::make_unique<iniFile>(std::move(*sections));
                else
                    e.formulaSections.reset();
                // processInit runs last, once the setup document, setupDoc and formulaSections are
                // all in place. Its outcome is what each case checks, in e.ok and in
                // e.progressLog.
                processing.processInit(e);
            },
            &record);
    }

    IniProcessing processing;
    // The report loads with a bare "[Report]" setup. initialise swaps in each case's text
    // afterwards, so nothing from this load decides a case.
    const QString report = test::salesReportWithIni(u"hostile.rpt"_s, u"[Report]"_s);
};

} // namespace

TEST_F(HostileInit, FormulasOfAnyContentGiveLogLinesAndAnOutcome)
{
    // del is the character the lists use as their separator, as the separator cases and the
    // many-lines case show. lone is a high surrogate with no partner.
    const QString nul(QChar(0)), del(QChar(127)), lone(QChar(0xD800));
    // Every number is i % 7, so only 0 to 6 appear, each well over a hundred thousand times. A
    // million "d," pairs make 2,000,000 characters with a trailing comma, and the duplicates are
    // what bring the "group1 is duplicated" warning.
    QString millionNumbers;
    for (int i = 0; i < 1000000; ++i)
        millionNumbers += QString::number(i % 7) + u',';
    // kGood already has Group 1 and Group 2, so these 3000 sections carry on from Group 3 up to
    // Group 3002. All of them reuse the [Region By] list.
    QString manyGroups;
    for (int i = 3; i < 3003; ++i)
        manyGroups += u"\n[Group "_s + QString::number(i) + u"]\nName=G\nByListFormula=[Region By]"_s;
    // The 2000 lines go straight after the [Detail Sort] header, ahead of kGood's own "Order date"
    // line. The last one is named "n1999", so the log must show "n1999", the separator, then
    // "Order date".
    QString manyLines;
    for (int i = 0; i < 2000; ++i)
        manyLines += u"{Orders.Amount} + "_s + QString::number(i) + u" // n"_s + QString::number(i) + u'\n';

    // ok is the expected engine->ok. logged only has to appear somewhere in the progress log.
    struct Case
    {
        const char *what;
        QString text;
        bool ok;
        QString logged; //!< a line the log must hold
    };
    // Each case changes kGood in one respect or replaces it outright. An ok of false expects the
    // "ERRORS found" ending, and an ok of true expects "no errors".
    const Case cases[] = {
        {"the sample as it is", kGood, true, u"Finished - no errors"_s},
        {"no [Report]", u"[Headers]\nHeader1={@Title Header}"_s, false, u"Error: '[Report]' not found"_s},
        {"nothing at all", QString(), false, u"Error: '[Report]' not found"_s},
        {"only headers of sections", u"[Report]\n[Date Selection]\n[Headers]"_s, true, u"Finished"_s},
        {"garbage lines", u"[[[]]]\n=\n==\n[Report\n]\n[]\nGroupAccessList\n=1\n[Report]=[Report]\nx"_s, false,
         u"Finished - ERRORS found"_s},
        {"unknown sections and keys", kGood + u"\n[Bogus]\nFoo=1\n[Report]\nWhatever=2"_s, true,
         u"Finished - no errors"_s},
        {"a missing formula section", replaced(kGood, u"=[Detail Sort]"_s, u"=[Nope]"_s), false,
         u"[Nope] not found"_s},
        {"a missing formula", replaced(kGood, u"{@Date Range}"_s, u"{@Nope}"_s), false, u"@Nope not found"_s},
        {"the formula as a list", replaced(kGood, u"=[Detail Sort]"_s, u"={@Quorvel Ini}"_s), false,
         u"Finished - ERRORS found"_s},
        {"the formula as a restriction", replaced(kGood, u"{@Date Range}"_s, u"{@Quorvel Ini}"_s), true,
         u"RestrictFormula={@Quorvel Ini}"_s},
        {"a section as its own list",
         replaced(kGood, u"DetailSortFormula=[Detail Sort]"_s, u"DetailSortFormula=[Report]"_s),
         false, u"Finished - ERRORS found"_s},
        {"flags neither 1/0 nor y/n", replaced(kGood, u"SelectReportDates=1"_s, u"SelectReportDates=maybe"_s), false,
         u"must be '1/0' or 'y/n'"_s},
        {"a million access numbers", replaced(kGood, u"GroupAccessList=1,2"_s, u"GroupAccessList="_s + millionNumbers),
         true, u"Warning: group1 is duplicated"_s},
        {"huge access numbers",
         replaced(kGood, u"GroupAccessList=1,2"_s,
                  u"GroupAccessList=99999999999999999999999,-99999999999999999999,1,2,"_s + QString(100000, u'9')),
         true, u"Warning: group99999999999999999999999 does not exist"_s},
        {"thousands of group sections", kGood + manyGroups, true, u"Finished - no errors"_s},
        {"2 MB of one line", replaced(kGood, u"Header1={@Title Header}"_s, u"Header1="_s + QString(2000000, u'x')),
         false, u"Finished - ERRORS found"_s},
        {"deep nesting",
         replaced(kGood, u"{Orders.Amount} // Amount"_s,
                  QString(5000, u'(') + u'1' + QString(5000, u')') + u" // deep"_s),
         false, u"Rejected"_s},
        {"many list lines", replaced(kGood, u"\n[Detail Sort]\n"_s, u"\n[Detail Sort]\n"_s + manyLines), true,
         u"n1999"_s + del + u"Order date"_s},
        {"control characters",
         replaced(replaced(kGood, u"Orders From"_s, u"Or"_s + nul + u"ders"_s + del + u"\x01\x1b[31m"_s),
                  u"// Amount"_s, u"// Am"_s + nul + u"\x01ount"_s),
         true, u"Finished - no errors"_s},
        // A name or a field holding the lists' own separator would split them
        // out of step: the line is rejected.
        {"the list separator in a name", replaced(kGood, u"// Amount"_s, u"// Am"_s + del + u"ount"_s), false,
         u"Rejected '{Orders.Amount} // Am"_s + del},
        {"the list separator in a summary field",
         replaced(kGood, u"Sum ({Orders.Amount})"_s, u"Sum ({Orders"_s + del + u"Amount})"_s), false,
         u"Rejected 'Sum ({Orders"_s + del},
        {"a lone surrogate", replaced(replaced(kGood, u"Orders From"_s, u"Orders "_s + lone),
                                      u"// Amount"_s, u"// "_s + lone), true, u"Finished - no errors"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a new record, so what one case stores cannot reach the next case's
        // read-back.
        test::MemoryRecord record(report);
        const auto engine = initialise(c.text, record);
        // An ASSERT stops this case here, because the lines below read the log through this
        // pointer.
        ASSERT_TRUE(engine->progressLog);
        const QString log = engine->progressLog->text();
        // The log is cut to 4000 characters in the message. The million-number and 2 MB cases
        // would otherwise flood the output.
        EXPECT_EQ(engine->ok, c.ok) << log.left(4000).toStdString();
        EXPECT_TRUE(log.contains(c.logged)) << log.left(4000).toStdString();
        // Every run must end with exactly the closing line that matches its ok flag, whichever
        // other lines it wrote.
        EXPECT_TRUE(log.contains(c.ok ? u"Finished - no errors"_s : u"Finished - ERRORS found (see ABOVE)"_s));
        // What was stored reads back without a crash.
        const auto verified = TcrwEngine::forVerification(record, &processing);
        EXPECT_TRUE(verified);
    }
}

TEST_F(HostileInit, StoredSetupsWithAbsurdCountsReadInBoundedMemory)
{
    // A clean setup of the report, then one value of it changed.
    test::MemoryRecord clean(report);
    // A setup stored from kGood is the base that each case below changes in one place.
    const auto initialised = initialise(kGood, clean);
    ASSERT_TRUE(initialised->ok) << initialised->progressLog->text().toStdString();
    const QString stored = clean.configDoc().text();

    // 500,000 nines, far beyond what an int or a long can hold.
    const QString huge(500000, u'9');
    // Restrictions and initialization code keep at most TcrwEngine::maxListItems
    // items: more is an error.
    const auto manyKeys = [](const QString &pattern) {
        QString keys;
        for (int i = 0; i < 200000; ++i)
            keys += pattern.arg(i) + u'\n';
        return keys;
    };
    // A non-empty key means one value is set. An empty key with a section means that section's
    // whole text is swapped for replacement.
    struct Case
    {
        const char *what;
        QString section, key, value;
        bool ok;
        QString replacement; //!< the whole text of the section named by section, when key is empty
    };
    const Case cases[] = {
        {"as stored", {}, {}, {}, true, {}},
        {"billions of sections", u"Report"_s, u"TotalSections"_s, u"2000000000"_s, false, {}},
        {"more sections than an int holds", u"Report"_s, u"TotalSections"_s, u"99999999999"_s, false, {}},
        {"negative parameters", u"Report"_s, u"TotalParams"_s, u"-5"_s, false, {}},
        {"billions of parameters", u"Report"_s, u"TotalParams"_s, u"2000000000"_s, false, {}},
        {"billions of tables", u"Report"_s, u"TotalTables"_s, u"2000000000"_s, false, {}},
        {"negative tables", u"Report"_s, u"TotalTables"_s, u"-1"_s, false, {}},
        {"billions of active groups", u"Report"_s, u"ActiveGroups"_s, u"2000000000"_s, false, {}},
        {"billions of active graphs", u"Report"_s, u"ActiveGraphs"_s, u"2000000000"_s, false, {}},
        {"billions of groups", u"Report"_s, u"TotalGroups"_s, u"2000000000"_s, false, {}},
        {"a huge number of sections", u"Report"_s, u"TotalSections"_s, huge, false, {}},
        {"a huge access list", u"Report"_s, u"GroupAccessList"_s, QString(u"1,"_s).repeated(500000), true, {}},
        {"huge section codes", u"Report"_s, u"SectionCodes"_s, QString(u"1"_s + huge + u',').repeated(2), true, {}},
        {"a huge view list", u"Run Options"_s, u"VisibilityNames"_s, QString(u"1v"_s + QChar(127)).repeated(200000),
         true, {}},
        {"huge view flags", u"Run Options"_s, u"VisibilityFlags"_s, QString(1000000, u'1'), true, {}},
        {"a huge table list", u"Database Setup"_s, {}, {}, true, manyKeys(u"%1=00001x"_s)},
        {"a huge parameter list", u"Parameter Setup"_s, {}, {}, true, manyKeys(u"%1=1"_s)},
        {"a huge restriction list", u"Record Restrictions"_s, {}, {}, false, manyKeys(u"1,r%1={Orders.Paid}"_s)},
        {"a huge code list", u"Initialization Code"_s, {}, {}, false, manyKeys(u"c%1=x"_s)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts again from the clean stored text. "as stored" has neither section nor
        // key, so nothing changes.
        iniFile doc(stored);
        if (!c.key.isEmpty())
            doc.setValue(c.section, c.key, c.value);
        else if (!c.section.isEmpty())
            doc.removeSection(c.section);
        QString text = doc.text();
        if (!c.replacement.isEmpty())
            text += u"\n["_s + c.section + u"]\n"_s + c.replacement;
        // The record holds text as an already stored setup, so forVerification reads it without
        // running initialisation.
        test::MemoryRecord record(report, text);
        const auto engine = TcrwEngine::forVerification(record, &processing);
        EXPECT_EQ(engine->ok, c.ok) << engine->status.toStdString();
        // Every count stays within its array.
        EXPECT_GE(engine->TotalSections, 0);
        EXPECT_LE(size_t(engine->TotalSections), engine->sections.size());
        EXPECT_GE(engine->TotalParams, 0);
        EXPECT_LE(size_t(engine->TotalParams), engine->params.size());
        EXPECT_GE(engine->TotalTables, 0);
        // A TotalTables of up to 2 passes even when tables holds fewer entries.
        EXPECT_LE(size_t(engine->TotalTables), std::max<size_t>(engine->tables.size(), 2));
        // Negative values are clamped to 0 first. Casting a negative int to size_t would otherwise
        // give a huge number that no array size could meet.
        EXPECT_LE(size_t(std::max(engine->ActiveGroups, 0)), engine->groups.size());
        EXPECT_LE(size_t(std::max(engine->ActiveGraphs, 0)), engine->graphs.size());
        // A view may not carry more flags than there are sections.
        for (const viewConfigT &view : engine->views)
            EXPECT_LE(view.flags.size(), engine->sections.size());
    }
}

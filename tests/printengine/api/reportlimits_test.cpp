// The report loader and the engine's setters share one table of limits: a
// value a report file may hold is a value the engine accepts, a value
// beyond a limit is refused by both with the same phrase, and the values a
// run may set that a file cannot hold (-1 "no choice", a font of zeros) are
// the only ones the engine takes and the loader does not.
#include "printengine/api/printengine.h"
#include "printengine/model/reportlimits.h"
#include "printengine/model/reportloader.h"

#include "support/testsupport.h"

#include <QDir>

#include <gtest/gtest.h>

#include <functional>

using namespace qv::pe;

namespace {

//! A formula name that makes "{@Name}" as long as a group text may be.
QString longFormulaName()
{
    // The field text "{@name}" adds three characters ("{@" and "}") to the name, so max − 3 'f'
    // characters make that text exactly groupText.max long; with a maximum of 511, as the messages
    // below name, the name has 508 characters.
    return QString(int(limits::groupText.max) - 3, u'f');
}

//! A small report with a group on \a groupField, a parameter and a graph;
//! \a group, \a parameter and \a graph are more keys of each (after a comma).
QString limitsReport(const QString &group, const QString &parameter, const QString &graph,
                     const QString &groupField = QStringLiteral("\"{@F}\""))
{
    // The five arguments fill %1 to %5 in order: %1 follows the group's field, %2 the parameter's
    // type, and %3 the graph's type, each inside that item's braces. %4 names a second formula so
    // that a field at full length refers to a formula the report has. %5 is the field itself.
    // Section code 8000 must stay equal to graphSection.
    return QStringLiteral("format: 1\n"
                          "tables: [{name: T, file: t.sqlite, table: t, fields: [{name: A, type: number}]}]\n"
                          "formulas:\n"
                          "  - {name: F, text: \"{T.A}\"}\n"
                          "  - {name: %4, text: \"{T.A}\"}\n"
                          "groups:\n"
                          "  - {name: G, field: %5%1}\n"
                          "parameters:\n"
                          "  - {name: P, type: number%2}\n"
                          "sections:\n"
                          "  - code: 8000\n"
                          "    objects:\n"
                          "      - {type: graph, x: 0, y: 0, graph: {type: bar%3}}\n")
        .arg(group, parameter, graph, longFormulaName(), groupField);
}

// A run of `length` 'x' characters; the length is narrowed to int, so it must fit one.
QString text(qint64 length) { return QString(int(length), u'x'); }

//! One limit, as a file writes a value and as a call sets it.
struct Case
{
    // Shown by SCOPED_TRACE so that a failure names the limit it came from.
    const char *name;
    // Binds to an entry of the limits table; the Case holds no copy, and its checks read min, max,
    // kind and phrase straight from that entry.
    const Limit &limit;
    //! The report file holding \a value.
    std::function<QString(qint64 value)> file;
    //! Sets \a value through the engine on \a job; its result.
    std::function<bool(PrintEngine &, int job, qint64 value)> set;
};

// Every graph getter and setter here addresses object 0 of this section, the only graph that
// limitsReport writes.
constexpr int graphSection = 8000;

// Read, change, write back: group 0's options are read whole, one member is changed, and the whole
// set goes back, so the call tests only that member. The read's value() must succeed, so this
// works only on a job whose report has a group.
bool setGroup(PrintEngine &e, int job, const std::function<void(GroupOptions &)> &change)
{
    GroupOptions o = e.groupOptions(job, 0).value();
    change(o);
    return e.setGroupOptions(job, 0, o);
}

// Graph options travel as one array of 13 ints, in the same order as limits::graphOptions, so
// `option` is an index into both; `value` is narrowed to int before it is stored.
bool setOption(PrintEngine &e, int job, std::size_t option, qint64 value)
{
    std::array<int, 13> values = e.graphOptions(job, graphSection, 0)->values();
    values[option] = int(value);
    return e.setGraphOptions(job, graphSection, 0, GraphOptions::fromValues(values));
}

// Same read-change-write pattern as setGroup, for the axes of the test graph.
bool setAxes(PrintEngine &e, int job, const std::function<void(GraphAxisInfo &)> &change)
{
    GraphAxisInfo axes = e.graphAxes(job, graphSection, 0).value();
    change(axes);
    return e.setGraphAxes(job, graphSection, 0, axes);
}

// Only the title font is changed, to match the "fonts: {title: ...}" key that the file side
// writes.
bool setFont(PrintEngine &e, int job, const std::function<void(GraphFont &)> &change)
{
    GraphFont font = e.graphFont(job, graphSection, 0, TitleFont).value();
    change(font);
    return e.setGraphFont(job, graphSection, 0, TitleFont, font);
}

// "field" already sits in the report, so it replaces the default "{@F}" through %5 rather than
// being appended. Any other key is added after the field: groupKey("topN", "1000") gives "{name:
// G, field: \"{@F}\", topN: 1000}".
QString groupKey(const char *key, const QString &value)
{
    if (qstrcmp(key, "field") == 0)
        return limitsReport({}, {}, {}, value);
    return limitsReport(QStringLiteral(", %1: %2").arg(QLatin1String(key), value), {}, {});
}
// The keys are placed after "type: bar" inside the graph's own map.
QString graphKeys(const QString &keys) { return limitsReport({}, {}, QStringLiteral(", %1").arg(keys)); }

// Builds one Case per limit, pairing the file text and the engine call that carry the same value,
// so each limit is checked from both sides.
std::vector<Case> cases()
{
    using V = qint64;
    std::vector<Case> list = {
        {"group field", limits::groupText,
         [](V n) { return groupKey("field", QStringLiteral("\"{@%1}\"").arg(n == limits::groupText.max ? longFormulaName() : text(n - 3))); },
         [](PrintEngine &e, int j, V n) {
             // "{@" plus n − 3 characters plus "}" is n characters long, the same length the file
             // side writes.
             return setGroup(e, j, [&](GroupOptions &o) { o.field = QStringLiteral("{@%1}").arg(text(n - 3)); });
         }},
        {"group orderBy", limits::groupText, [](V n) { return groupKey("orderBy", text(n)); },
         [](PrintEngine &e, int j, V n) { return setGroup(e, j, [&](GroupOptions &o) { o.orderBy = text(n); }); }},
        {"group instanceField", limits::groupText, [](V n) { return groupKey("instanceField", text(n)); },
         [](PrintEngine &e, int j, V n) { return setGroup(e, j, [&](GroupOptions &o) { o.instanceField = text(n); }); }},
        {"group parentField", limits::groupText, [](V n) { return groupKey("parentField", text(n)); },
         [](PrintEngine &e, int j, V n) { return setGroup(e, j, [&](GroupOptions &o) { o.parentField = text(n); }); }},
        {"group condition", limits::groupCondition, [](V n) { return groupKey("condition", QString::number(n)); },
         [](PrintEngine &e, int j, V n) { return setGroup(e, j, [&](GroupOptions &o) { o.condition = int(n); }); }},
        {"top N", limits::topN, [](V n) { return groupKey("topN", QString::number(n)); },
         [](PrintEngine &e, int j, V n) { return setGroup(e, j, [&](GroupOptions &o) { o.topN = int(n); }); }},
        {"group indent", limits::groupIndent, [](V n) { return groupKey("indent", QString::number(n)); },
         [](PrintEngine &e, int j, V n) { return setGroup(e, j, [&](GroupOptions &o) { o.indent = int(n); }); }},
        {"parameter group", limits::parameterGroup,
         [](V n) { return limitsReport({}, QStringLiteral(", group: %1").arg(n), {}); },
         [](PrintEngine &e, int j, V n) {
             // The parameter's current info is read first so that only partOfGroup and groupNumber
             // differ from what the file gave.
             ParameterValueInfo info = e.parameterValueInfo(j, QStringLiteral("P")).value();
             info.partOfGroup = true;
             info.groupNumber = int(n);
             return e.setParameterValueInfo(j, QStringLiteral("P"), {}, info);
         }},
        {"graph text", limits::graphText, [](V n) { return graphKeys(QStringLiteral("texts: {footnote: %1}").arg(text(n))); },
         [](PrintEngine &e, int j, V n) { return e.setGraphText(j, graphSection, 0, GraphFootnote, text(n)); }},
        {"axis number format", limits::numberFormat,
         [](V n) { return graphKeys(QStringLiteral("axes: {y2: {numberFormat: %1}}").arg(n)); },
         [](PrintEngine &e, int j, V n) { return setAxes(e, j, [&](GraphAxisInfo &a) { a.y2.numberFormat = int(n); }); }},
        {"axis divisions", limits::divisions,
         [](V n) { return graphKeys(QStringLiteral("axes: {series: {divisions: %1}}").arg(n)); },
         [](PrintEngine &e, int j, V n) { return setAxes(e, j, [&](GraphAxisInfo &a) { a.series.divisions = int(n); }); }},
        {"font face", limits::fontFace, [](V n) { return graphKeys(QStringLiteral("fonts: {title: {face: %1}}").arg(text(n))); },
         [](PrintEngine &e, int j, V n) { return setFont(e, j, [&](GraphFont &f) { f.face = text(n); }); }},
        {"font size", limits::fontSize, [](V n) { return graphKeys(QStringLiteral("fonts: {title: {size: %1}}").arg(n)); },
         [](PrintEngine &e, int j, V n) { return setFont(e, j, [&](GraphFont &f) { f.pointSize = int(n); }); }},
        {"font colour", limits::colour, [](V n) { return graphKeys(QStringLiteral("fonts: {title: {colour: %1}}").arg(n)); },
         [](PrintEngine &e, int j, V n) { return setFont(e, j, [&](GraphFont &f) { f.colour = int(n); }); }},
        {"font pitch", limits::pitch, [](V n) { return graphKeys(QStringLiteral("fonts: {title: {pitch: %1}}").arg(n)); },
         [](PrintEngine &e, int j, V n) { return setFont(e, j, [&](GraphFont &f) { f.pitch = int(n); }); }},
        {"connection port", limits::port,
         [](V n) {
             // limitsReport has no slot for a table's location, so the file's "file: t.sqlite" is
             // replaced with a connection map that carries the port.
             return limitsReport({}, {}, {}).replace(
                 QStringLiteral("file: t.sqlite"), QStringLiteral("connection: {driver: QPSQL, database: d, port: %1}").arg(n));
         },
         [](PrintEngine &e, int j, V n) {
             // Mirrors the file: the same kind, driver and database, so the port is the only value
             // that can decide the result.
             TableLocation location = e.tableLocation(j, 0).value();
             location.kind = TableLocation::Kind::Connection;
             location.driver = QStringLiteral("QPSQL");
             location.database = QStringLiteral("d");
             location.port = int(n);
             return e.setTableLocation(j, 0, location);
         }},
        {"font charset", limits::charset, [](V n) { return graphKeys(QStringLiteral("fonts: {title: {charset: %1}}").arg(n)); },
         [](PrintEngine &e, int j, V n) { return setFont(e, j, [&](GraphFont &f) { f.charset = int(n); }); }},
    };
    // Adds a Case for each numeric graph option in table order; the index i is kept so that
    // setOption writes the same slot the file's key names.
    for (std::size_t i = 0; i < limits::graphOptions.size(); ++i) {
        const limits::GraphOption &option = limits::graphOptions[i];
        // A boolean option would get a number here, but a file writes it as true or false, so its
        // checks live in TheCasesThatDisagreedBefore.
        if (option.isBool)
            continue; // written true or false: below
        // `option` is a reference into limits::graphOptions, so the lambda refers to the table
        // entry itself and not to a loop-local copy.
        list.push_back({option.key, option.limit,
                        [&option](V n) { return graphKeys(QStringLiteral("options: {%1: %2}").arg(QLatin1String(option.key)).arg(n)); },
                        [i](PrintEngine &e, int j, V n) { return setOption(e, j, i, n); }});
    }
    return list;
}

class ReportLimits : public ::testing::Test
{
protected:
    // Every job below needs an open engine; ASSERT stops the test if the engine cannot be opened.
    void SetUp() override { ASSERT_TRUE(engine.openEngine()); }

    QString write(const QString &text)
    {
        // The counter makes each path new within a fixture, so a later write never overwrites a
        // report that an earlier job opened.
        const QString path = qv::test::scratchDir() + QStringLiteral("/limits-%1.rpt").arg(++m_files);
        EXPECT_TRUE(qv::test::writeText(path, text));
        return path;
    }
    //! A job on the report without the values under test.
    int plainJob()
    {
        // A job number above 0 means the report opened; on failure the reason is read from job 0,
        // which holds the open error.
        const int job = engine.openJob(write(limitsReport({}, {}, {})));
        EXPECT_GT(job, 0) << engine.errorText(0).toStdString();
        return job;
    }
    //! Sets back through the engine everything it read of \a job's group,
    //! parameter and graph: what a file held, the engine takes.
    bool engineTakesWhatItRead(int job)
    {
        // The && chain stops at the first refusal, and errorText(job) then explains it. The group
        // condition is rebuilt from the field, condition and direction that were read, so it
        // checks values taken from the file rather than values made up here.
        bool ok = engine.setGroupOptions(job, 0, engine.groupOptions(job, 0).value())
               && engine.setGroupCondition(job, 5000, engine.groupOptions(job, 0)->field, engine.groupOptions(job, 0)->condition,
                                           engine.groupOptions(job, 0)->direction)
               && engine.setParameterValueInfo(job, QStringLiteral("P"), {}, engine.parameterValueInfo(job, QStringLiteral("P")).value())
               && engine.setGraphOptions(job, graphSection, 0, engine.graphOptions(job, graphSection, 0).value())
               && engine.setGraphAxes(job, graphSection, 0, engine.graphAxes(job, graphSection, 0).value())
               && engine.setTableLocation(job, 0, engine.tableLocation(job, 0).value());
        // Walks each graph text kind from GraphTitle to GraphZAxisTitle, which relies on these
        // being consecutive values; text and font are set back for each one.
        for (int k = GraphTitle; ok && k <= GraphZAxisTitle; ++k)
            ok = engine.setGraphText(job, graphSection, 0, k, engine.graphText(job, graphSection, 0, k).value())
              && engine.setGraphFont(job, graphSection, 0, k, engine.graphFont(job, graphSection, 0, k).value());
        return ok;
    }

    // One engine serves every case in a test, so jobs pile up across the loop and each check reads
    // the error of its own job.
    PrintEngine engine;

private:
    int m_files = 0;
};

} // namespace

// For each Case, values at the ends of the range must pass both the loader and the setter, and
// values just outside must fail both with the limit's phrase.
TEST_F(ReportLimits, LoaderAndEngineAgreeOnEveryLimit)
{
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        const Limit &limit = c.limit;
        // At the ends of the range: the file loads, the engine takes the
        // value, and takes all it read of the file back.
        const QList<qint64> inside = limit.kind == Limit::Kind::Length ? QList<qint64>{limit.max}
                                                                       : QList<qint64>{limit.min, limit.max};
        for (qint64 v : inside) {
            // The file path: the value must load, and everything the engine then reads must go
            // back through its setters.
            const int fromFile = engine.openJob(write(c.file(v)));
            EXPECT_GT(fromFile, 0) << v << ": " << engine.errorText(0).toStdString();
            if (fromFile > 0) {
                EXPECT_TRUE(engineTakesWhatItRead(fromFile)) << v << ": " << engine.errorText(fromFile).toStdString();
            }
            // The call path uses a fresh plain job, so a value set by an earlier case cannot
            // affect this one.
            const int job = plainJob();
            EXPECT_TRUE(c.set(engine, job, v)) << v << ": " << engine.errorText(job).toStdString();
        }
        // Just outside: both refuse, with the same phrase; the loader says where.
        QList<qint64> outside{limit.max + 1};
        // min − 1 is tried only for numbers; a length below the minimum is not written here.
        if (limit.kind == Limit::Kind::Number)
            outside << limit.min - 1;
        // And in a gap of a range that has gaps (pie sizes, marker shapes).
        for (qint64 v = limit.min + 1; !limit.values.empty() && v < limit.max; ++v)
            if (!limit.holds(v)) {
                // Only the first gap is added: if a limit held just 1, 2 and 5, the value 3 would
                // be tried and 4 would not.
                outside << v;
                break;
            }
        for (qint64 v : outside) {
            LoadError error;
            const QString path = write(c.file(v));
            // The loader must refuse the file, give a line and column above zero, and begin its
            // text with "path:line:column: ", using the cleaned path.
            EXPECT_FALSE(loadReport(path, &error)) << v;
            EXPECT_GT(error.line, 0) << v;
            EXPECT_GT(error.column, 0) << v;
            EXPECT_TRUE(error.text().startsWith(QStringLiteral("%1:%2:%3: ").arg(QDir::cleanPath(path)).arg(error.line).arg(error.column)))
                << error.text().toStdString();
            EXPECT_TRUE(error.message.contains(limit.phrase())) << v << ": " << error.text().toStdString();
            // openJob goes through the same loader, so it must refuse the file too and return job
            // 0.
            EXPECT_EQ(engine.openJob(path), 0) << v;

            const int job = plainJob();
            // Some values a file cannot hold can still be set in a run (holdsForRun); only when a
            // run refuses the value too must the code be InvalidValue and the text carry the same
            // phrase.
            const bool runValue = limit.holdsForRun(v);
            EXPECT_EQ(c.set(engine, job, v), runValue) << v;
            if (!runValue) {
                EXPECT_EQ(engine.errorCode(job), InvalidValue) << v;
                EXPECT_TRUE(engine.errorText(job).contains(limit.phrase())) << v << ": " << engine.errorText(job).toStdString();
            }
        }
    }
}

// Pins exact limits and messages that the table-driven test checks only through phrase().
TEST_F(ReportLimits, TheCasesThatDisagreedBefore)
{
    // A group instance field of 600 characters: refused by the loader as by
    // setGroupCondition and setGroupOptions; 511 pass both.
    const QString long600 = write(groupKey("instanceField", text(600)));
    // Reused by every load below; each refusal overwrites it.
    LoadError error;
    EXPECT_FALSE(loadReport(long600, &error));
    EXPECT_TRUE(error.message.contains(QStringLiteral("a group text holds at most 511 characters"))) << error.text().toStdString();
    const int fits = engine.openJob(write(groupKey("instanceField", text(511))));
    ASSERT_GT(fits, 0) << engine.errorText(0).toStdString();
    // A job whose instance field holds 511 characters from the file still passes
    // setGroupCondition.
    EXPECT_TRUE(engine.setGroupCondition(fits, 5000, QStringLiteral("{@F}"), 1, SortDirection::Descending))
        << engine.errorText(fits).toStdString();
    EXPECT_FALSE(setGroup(engine, fits, [](GroupOptions &o) { o.instanceField = text(600); }));
    EXPECT_EQ(engine.errorCode(fits), InvalidValue);
    // The engine's text names group 0, the member, the limit phrase and the length that was found.
    EXPECT_EQ(engine.errorText(fits), QStringLiteral("Group 0 instanceField: a group text holds at most 511 characters, found 600"));

    // Top N 1000 and indent 10001: the engine refuses them now as the loader does.
    for (const auto &[key, value] : {std::pair{"topN", 1000}, std::pair{"indent", 10001}}) {
        EXPECT_FALSE(loadReport(write(groupKey(key, QString::number(value))), &error)) << key;
        const int job = plainJob();
        // The conditional expression is an lvalue that picks which member receives the value.
        EXPECT_FALSE(setGroup(engine, job, [&](GroupOptions &o) { (qstrcmp(key, "topN") == 0 ? o.topN : o.indent) = value; })) << key;
        EXPECT_EQ(engine.errorCode(job), InvalidValue) << key;
    }
    // `error` still holds the last refusal in the loop, so this checks the message for indent
    // 10001, not the one for topN.
    EXPECT_EQ(error.message, QStringLiteral("group \"G\" indent: a group indent takes whole numbers from 0 to 10000, found the text \"10001\""));

    // -1, no choice, for every graph option: the engine keeps it, a file cannot hold it.
    for (std::size_t i = 0; i < limits::graphOptions.size(); ++i) {
        const limits::GraphOption &option = limits::graphOptions[i];
        SCOPED_TRACE(option.key);
        const int job = plainJob();
        EXPECT_TRUE(setOption(engine, job, i, -1)) << engine.errorText(job).toStdString();
        // The engine stores -1 rather than replacing it with a default.
        EXPECT_EQ(engine.graphOptions(job, graphSection, 0)->values()[i], -1);
        EXPECT_FALSE(setOption(engine, job, i, -2));
        // A run refusal uses runPhrase, which covers the -1 a run may set, rather than the file
        // phrase.
        EXPECT_TRUE(engine.errorText(job).contains(option.limit.runPhrase())) << engine.errorText(job).toStdString();
        EXPECT_FALSE(loadReport(write(graphKeys(QStringLiteral("options: {%1: -1}").arg(QLatin1String(option.key)))), &error));
        EXPECT_GT(error.line, 0);
        // A boolean option takes only 0, 1 or -1 in a run, so 2 is refused, while a file writes it
        // as a word that loads.
        if (option.isBool) {
            EXPECT_FALSE(setOption(engine, job, i, 2));
            EXPECT_TRUE(loadReport(write(graphKeys(QStringLiteral("options: {%1: true}").arg(QLatin1String(option.key)))), &error));
        }
    }
    // A font of zeros, an unset font: the engine keeps it, a file gives no size 0.
    const int job = plainJob();
    // An empty face with every number 0 is taken as an unset font for the legend.
    EXPECT_TRUE(engine.setGraphFont(job, graphSection, 0, LegendFont, GraphFont{QString(), 0, 0, 0, 0, 0, 0}));
    EXPECT_FALSE(loadReport(write(graphKeys(QStringLiteral("fonts: {legend: {size: 0}}"))), &error));
    EXPECT_TRUE(error.message.contains(limits::fontSize.phrase()));
}

// Each name table must map each value to one name and back, with no name used twice.
TEST(ReportNames, EveryChoiceHasOneNameBothWays)
{
    // Generic lambda: it works for any table that has entries, name(), value() and names().
    // names() must list the names in entry order, since `seen` is built in that order.
    const auto roundTrip = [](const auto &table) {
        QStringList seen;
        for (const auto &entry : table.entries) {
            const QString name = table.name(entry.value);
            EXPECT_EQ(name, QLatin1String(entry.name));
            EXPECT_EQ(table.value(name), entry.value) << name.toStdString();
            EXPECT_FALSE(seen.contains(name)) << name.toStdString();
            seen << name;
        }
        EXPECT_EQ(table.names(), seen);
    };
    roundTrip(names::fieldType);
    roundTrip(names::sortDirection);
    roundTrip(names::join);
    roundTrip(names::groupOrder);
    roundTrip(names::parameterType);
    roundTrip(names::parameterKind);
    roundTrip(names::pickListSort);
    roundTrip(names::objectKind);
    roundTrip(names::align);
    roundTrip(names::summaryFunction);
    roundTrip(names::specialField);
    roundTrip(names::graphType);
    roundTrip(names::gridLines);
    // Spot checks: exact spelling and value, no match for a near spelling, and an empty name for a
    // value with no entry.
    EXPECT_EQ(names::graphType.name(5), QStringLiteral("3dRiser"));
    EXPECT_EQ(names::graphType.value(u"xyScatter"), 345);
    EXPECT_FALSE(names::graphType.value(u"3D riser"));
    EXPECT_TRUE(names::graphType.name(7).isEmpty());
    // Every graph type has subtypes, and only those.
    for (int type = -1; type <= 400; ++type)
        EXPECT_EQ(names::graphType.contains(type), !graphSubtypes(type).isEmpty()) << type;
}

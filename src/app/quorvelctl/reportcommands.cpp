/*
 * Implements the report subcommands of the control tool (init, run, inspect and check), which
 * runReportCommand picks from the second argument. Inspect loads a report definition without an
 * engine and renders it either as indented text through printReport or as one JSON object through
 * reportJson. Both share the formatting helpers at the top, so the two forms name things alike.
 * Check and run go through a PrintEngine: each opens the engine and a job for the file, treats job
 * 0 as failure and reports problems through the engine's errorText. Run validates all its options
 * first, then sets up the job, exports it and polls its status until it leaves InProgress.
 */
#include "reportcommands.h"

#include "printengine/api/printengine.h"
#include "printengine/model/reportlimits.h"
#include "printengine/model/reportloader.h"
#include "platform/terminationsignals.h"
#include "store/postgresdialect.h"
#include "store/storelocation.h"

#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QThread>
#include <QUuid>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTime>

#include "console.h"

#include <cstdio>
#include <tuple>

#include <unistd.h>

using namespace qv::pe;

namespace {

using qv::ctl::err;
using qv::ctl::out;

//! A graph type's name as report files write it ("3dRiser").
QString graphTypeName(int type)
{
    // An empty name from the lookup table means the type number has no entry, so the text and JSON
    // forms show "unknown" instead of a blank.
    const QString name = names::graphType.name(type);
    return name.isEmpty() ? QStringLiteral("unknown") : name;
}

//! The report's paper as one line: "A4 portrait, 595 × 842 points, margins 36 36 36 36 (top bottom left right)".
QString pageText(const PageSetup &page)
{
    // An empty size means no named paper, shown as "custom". Width and height come from
    // pageWidth() and pageHeight(), not raw fields, so the numbers reflect what PageSetup
    // computes.
    return QStringLiteral("%1 %2, %3 × %4 points, margins %5 %6 %7 %8 (top bottom left right)")
        .arg(page.size.isEmpty() ? QStringLiteral("custom") : page.size, names::orientation.name(page.orientation))
        .arg(page.pageWidth())
        .arg(page.pageHeight())
        .arg(page.marginTop)
        .arg(page.marginBottom)
        .arg(page.marginLeft)
        .arg(page.marginRight);
}

//! The report's default font as one line: "DejaVu Sans 9 pt, bold".
QString fontText(const ObjectFont &font)
{
    // bold and italic are optionals; one that is unset counts as not set, so only an explicit true
    // adds ", bold" or ", italic".
    QString text = QStringLiteral("%1 %2 pt").arg(font.face).arg(font.pointSize);
    if (font.bold.value_or(false))
        text += QStringLiteral(", bold");
    if (font.italic.value_or(false))
        text += QStringLiteral(", italic");
    return text;
}

//! What an object shows, as one line of text.
QString objectShows(const ReportObject &object, const ReportDefinition &def)
{
    using K = ReportObject::Kind;
    // Each kind maps to a short marker in report-file notation: fields as {Table.Field}, formulas
    // as {@Name}. For example, a field object on table Orders, field Amount shows
    // "{Orders.Amount}".
    switch (object.kind) {
    case K::Text: return object.text;
    case K::Field: return QStringLiteral("{%1.%2}").arg(object.table, object.field);
    case K::Formula: return QStringLiteral("{@%1}").arg(object.formula);
    case K::Summary: {
        // A summary runs over a formula when one is named, otherwise over the table field. With
        // the function named Sum, no formula, table Orders, field Amount and group 0, the result
        // is "Sum({Orders.Amount}) per group 1".
        const QString over = object.formula.isEmpty() ? QStringLiteral("{%1.%2}").arg(object.table, object.field)
                                                      : QStringLiteral("{@%1}").arg(object.formula);
        // group is zero-based with a negative value meaning the whole report, so it is shown
        // one-based to match the "#N" numbering of printReport's group list.
        const QString scope = object.group < 0 ? QStringLiteral("report")
                                               : QStringLiteral("group %1").arg(object.group + 1);
        return QStringLiteral("%1(%2) per %3").arg(names::summaryFunction.name(object.function), over, scope);
    }
    case K::Special: return names::specialField.name(object.special);
    case K::Graph: {
        // The object's graph index is bounds-checked against the report's graphs. An index out of
        // range shows just "graph" rather than reading past the list.
        const ReportGraph *graph = object.graph >= 0 && object.graph < def.graphs.size() ? &def.graphs[object.graph] : nullptr;
        return graph ? QStringLiteral("graph %1 (%2)").arg(object.graph + 1).arg(graphTypeName(graph->type))
                     : QStringLiteral("graph");
    }
    }
    // Reached only if kind holds a value outside the enumerators handled above.
    return QString();
}

//! A formula text with plain line ends.
QString plainLines(const QString &text)
{
    QString plain = text;
    // Only CRLF pairs become LF. Without this, splitting on '\n' would leave a '\r' at the end of
    // each printed line and the JSON text would carry mixed line ends.
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return plain;
}

//! Prints \a text line by line, each line indented by \a indent.
void outIndented(const QString &text, const QString &indent)
{
    // An empty text still yields one empty piece from split, so an empty formula prints one
    // indented blank line.
    for (const QString &line : plainLines(text).split(QLatin1Char('\n')))
        out(indent + line);
}

// Renders a parameter value for the text listing. Null shows as "(null)", dates and times in ISO
// 8601, booleans as true/false, and anything else through QVariant's own string conversion.
QString valueText(const QVariant &value)
{
    // Checked before the type switch, so a null value of any type shows "(null)" and not an empty
    // string.
    if (value.isNull())
        return QStringLiteral("(null)");
    switch (value.typeId()) {
    case QMetaType::QDate: return value.toDate().toString(Qt::ISODate);
    case QMetaType::QTime: return value.toTime().toString(Qt::ISODate);
    case QMetaType::QDateTime: return value.toDateTime().toString(Qt::ISODate);
    case QMetaType::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default: return value.toString();
    }
}

// The JSON counterpart of valueText. Null becomes JSON null, numeric types become JSON numbers,
// booleans stay booleans, and everything else, dates included, is the string valueText gives.
QJsonValue valueJson(const QVariant &value)
{
    if (value.isNull())
        return QJsonValue::Null;
    // Int and LongLong are converted to double because QJsonValue keeps numbers as doubles.
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Int:
    case QMetaType::LongLong: return value.toDouble();
    case QMetaType::Bool: return value.toBool();
    default: return valueText(value);
    }
}

QString locationText(const TableLocation &location)
{
    return location.text(); // a connection's text names the user, never a password
}

// --- as JSON ---------------------------------------------------------------

QJsonObject reportJson(const ReportDefinition &def)
{
    // Field order and key names here form the JSON shape of `report inspect --json`. Keys that are
    // omitted when empty appear only conditionally below, so consumers must treat them as
    // optional.
    QJsonObject root;
    root[QStringLiteral("file")] = def.fileName;
    root[QStringLiteral("title")] = def.title;
    root[QStringLiteral("description")] = def.description;

    QJsonArray tables;
    for (const ReportTable &table : def.tables) {
        QJsonObject t;
        t[QStringLiteral("name")] = table.name;
        // Only SQLite files are told apart. Every other location kind is reported as "connection".
        t[QStringLiteral("kind")] = table.location.kind == TableLocation::Kind::SqliteFile ? QStringLiteral("sqlite")
                                                                                         : QStringLiteral("connection");
        t[QStringLiteral("location")] = locationText(table.location);
        // table and query are written only when set. A table location usually has one or the
        // other, so the absent key tells which.
        if (!table.location.table.isEmpty())
            t[QStringLiteral("table")] = table.location.table;
        if (!table.location.query.isEmpty())
            t[QStringLiteral("query")] = plainLines(table.location.query);
        QJsonArray fields;
        for (const TableField &field : table.fields) {
            QJsonObject f{{QStringLiteral("name"), field.name}, {QStringLiteral("type"), names::fieldType.name(field.type)}};
            if (!field.column.isEmpty())
                f[QStringLiteral("column")] = field.column;
            fields.append(f);
        }
        t[QStringLiteral("fields")] = fields;
        tables.append(t);
    }
    root[QStringLiteral("tables")] = tables;

    QJsonArray links;
    for (const TableLink &link : def.links)
        links.append(QJsonObject{{QStringLiteral("from"), link.fromTable + QLatin1Char('.') + link.fromField},
                                 {QStringLiteral("to"), link.toTable + QLatin1Char('.') + link.toField},
                                 {QStringLiteral("join"), names::join.name(link.join)}});
    root[QStringLiteral("links")] = links;

    QJsonArray formulas;
    for (const ReportFormula &formula : def.formulas)
        formulas.append(QJsonObject{{QStringLiteral("name"), formula.name}, {QStringLiteral("text"), plainLines(formula.text)}});
    root[QStringLiteral("formulas")] = formulas;
    root[QStringLiteral("recordSelection")] = plainLines(def.recordSelection);
    root[QStringLiteral("groupSelection")] = plainLines(def.groupSelection);

    QJsonArray groups;
    for (const ReportGroup &group : def.groups) {
        QJsonObject g{{QStringLiteral("name"), group.name},
                      {QStringLiteral("field"), group.field},
                      {QStringLiteral("condition"), group.condition},
                      {QStringLiteral("direction"), names::sortDirection.name(group.direction)},
                      {QStringLiteral("repeatHeader"), group.repeatHeader},
                      {QStringLiteral("keepTogether"), group.keepTogether},
                      {QStringLiteral("order"), names::groupOrder.name(group.order)},
                      {QStringLiteral("discardOthers"), group.discardOthers},
                      {QStringLiteral("hierarchical"), group.hierarchical}};
        // orderBy means nothing when the group has no ordering, so it is left out; topN only
        // applies to the TopN and BottomN orders.
        if (group.order != ReportGroup::Order::None)
            g[QStringLiteral("orderBy")] = group.orderBy;
        if (group.order == ReportGroup::Order::TopN || group.order == ReportGroup::Order::BottomN)
            g[QStringLiteral("topN")] = group.topN;
        // The hierarchy fields are written only for hierarchical groups, keeping flat groups free
        // of keys they ignore.
        if (group.hierarchical) {
            g[QStringLiteral("instanceField")] = group.instanceField;
            g[QStringLiteral("parentField")] = group.parentField;
            g[QStringLiteral("indent")] = group.indent;
        }
        groups.append(g);
    }
    root[QStringLiteral("groups")] = groups;

    // Record sort and group sort share one shape, so one lambda renders both lists.
    const auto sortJson = [](const QList<SortField> &fields) {
        QJsonArray array;
        for (const SortField &field : fields)
            array.append(QJsonObject{{QStringLiteral("field"), field.field},
                                     {QStringLiteral("direction"), names::sortDirection.name(field.direction)}});
        return array;
    };
    root[QStringLiteral("sort")] = sortJson(def.sortFields);
    root[QStringLiteral("groupSort")] = sortJson(def.groupSortFields);

    root[QStringLiteral("page")] = QJsonObject{
        {QStringLiteral("size"), def.page.size},
        {QStringLiteral("width"), def.page.pageWidth()},
        {QStringLiteral("height"), def.page.pageHeight()},
        {QStringLiteral("orientation"), names::orientation.name(def.page.orientation)},
        {QStringLiteral("margins"), QJsonObject{{QStringLiteral("top"), def.page.marginTop},
                                                {QStringLiteral("bottom"), def.page.marginBottom},
                                                {QStringLiteral("left"), def.page.marginLeft},
                                                {QStringLiteral("right"), def.page.marginRight}}}};
    root[QStringLiteral("font")] = QJsonObject{{QStringLiteral("face"), def.font.face},
                                               {QStringLiteral("size"), def.font.pointSize},
                                               {QStringLiteral("bold"), def.font.bold.value_or(false)},
                                               {QStringLiteral("italic"), def.font.italic.value_or(false)}};

    QJsonArray sections;
    for (const ReportSection &section : def.sections) {
        QJsonArray objects;
        for (const ReportObject &object : section.objects) {
            QJsonObject o{{QStringLiteral("type"), names::objectKind.name(object.kind)},
                          {QStringLiteral("shows"), objectShows(object, def)}};
            if (!object.name.isEmpty())
                o[QStringLiteral("name")] = object.name;
            objects.append(o);
        }
        sections.append(QJsonObject{{QStringLiteral("code"), section.code},
                                    {QStringLiteral("name"), section.name},
                                    {QStringLiteral("visible"), section.visible},
                                    {QStringLiteral("objects"), objects}});
    }
    root[QStringLiteral("sections")] = sections;

    QJsonArray graphs;
    // An index loop rather than range-for, because each graph's one-based number is written and
    // must match the "graph N" text objectShows gives for objects that embed it.
    for (int i = 0; i < def.graphs.size(); ++i) {
        const ReportGraph &graph = def.graphs[i];
        graphs.append(QJsonObject{{QStringLiteral("number"), i + 1},
                                  {QStringLiteral("name"), graph.name},
                                  {QStringLiteral("section"), graph.sectionCode},
                                  {QStringLiteral("position"), graph.position},
                                  {QStringLiteral("type"), graph.type},
                                  {QStringLiteral("typeName"), graphTypeName(graph.type)},
                                  {QStringLiteral("subtype"), graph.subtype}});
    }
    root[QStringLiteral("graphs")] = graphs;

    QJsonArray parameters;
    for (const ReportParameter &param : def.parameters) {
        QJsonObject p{{QStringLiteral("name"), param.name},
                      {QStringLiteral("type"), names::parameterType.name(param.type)},
                      {QStringLiteral("kind"), names::parameterKind.name(param.kind)},
                      {QStringLiteral("prompt"), param.prompt}};
        // A parameter may have a single default value, a list of selectable values, both or
        // neither. The single default appears only when the optional holds one.
        if (param.defaultValue)
            p[QStringLiteral("default")] = valueJson(*param.defaultValue);
        QJsonArray values;
        for (const ParameterValue &value : param.defaults)
            values.append(QJsonObject{{QStringLiteral("value"), valueJson(value.value)},
                                      {QStringLiteral("description"), value.description}});
        p[QStringLiteral("values")] = values;
        p[QStringLiteral("pickList")] = QJsonObject{{QStringLiteral("sort"), names::pickListSort.name(param.pickListSort)},
                                                    {QStringLiteral("sortOnDescriptions"), param.sortOnDescriptions},
                                                    {QStringLiteral("showDescriptionsOnly"), param.showDescriptionsOnly}};
        parameters.append(p);
    }
    root[QStringLiteral("parameters")] = parameters;

    QJsonArray saved;
    // Only the row count of each saved table is reported, not the rows themselves.
    for (const SavedTableData &data : def.savedData)
        saved.append(QJsonObject{{QStringLiteral("table"), data.table}, {QStringLiteral("rows"), int(data.rows.size())}});
    root[QStringLiteral("savedData")] = saved;
    return root;
}

// --- as text -----------------------------------------------------------------

void printReport(const ReportDefinition &def)
{
    // Each heading below prints "(none)" under it when its list is empty, so an empty section
    // still shows its heading.
    const QString none = QStringLiteral("  (none)");
    out(QStringLiteral("File: %1").arg(def.fileName));
    out(QStringLiteral("Title: %1").arg(def.title));
    if (!def.description.isEmpty())
        out(QStringLiteral("Description: %1").arg(def.description));

    out(QStringLiteral("Tables:"));
    if (def.tables.isEmpty())
        out(none);
    for (const ReportTable &table : def.tables) {
        out(QStringLiteral("  %1: %2").arg(table.name, locationText(table.location)));
        if (!table.location.table.isEmpty())
            out(QStringLiteral("    table: %1").arg(table.location.table));
        if (!table.location.query.isEmpty()) {
            out(QStringLiteral("    query:"));
            outIndented(table.location.query, QStringLiteral("      "));
        }
        // The column is appended only when the field names one. For example "    field Amount:
        // <type>, column amt".
        for (const TableField &field : table.fields)
            out(field.column.isEmpty()
                    ? QStringLiteral("    field %1: %2").arg(field.name, names::fieldType.name(field.type))
                    : QStringLiteral("    field %1: %2, column %3").arg(field.name, names::fieldType.name(field.type), field.column));
    }

    out(QStringLiteral("Links:"));
    if (def.links.isEmpty())
        out(none);
    for (const TableLink &link : def.links)
        out(QStringLiteral("  %1.%2 -> %3.%4 (%5)")
                .arg(link.fromTable, link.fromField, link.toTable, link.toField,
                     names::join.name(link.join)));

    out(QStringLiteral("Formulas:"));
    if (def.formulas.isEmpty())
        out(none);
    for (const ReportFormula &formula : def.formulas) {
        out(QStringLiteral("  %1:").arg(formula.name));
        outIndented(formula.text, QStringLiteral("    "));
    }

    out(QStringLiteral("Record selection:"));
    if (def.recordSelection.isEmpty())
        out(none);
    else
        outIndented(def.recordSelection, QStringLiteral("    "));
    out(QStringLiteral("Group selection:"));
    if (def.groupSelection.isEmpty())
        out(none);
    else
        outIndented(def.groupSelection, QStringLiteral("    "));

    out(QStringLiteral("Groups:"));
    if (def.groups.isEmpty())
        out(none);
    // Groups are numbered from 1 here, which is the numbering objectShows uses in "per group N".
    for (int i = 0; i < def.groups.size(); ++i) {
        const ReportGroup &group = def.groups[i];
        QStringList options;
        // Both header and keep-together options are always listed, in positive or negative form,
        // so every group line states them.
        options << (group.repeatHeader ? QStringLiteral("repeat header") : QStringLiteral("no repeat header"));
        options << (group.keepTogether ? QStringLiteral("keep together") : QStringLiteral("not kept together"));
        // Sort order has no count, so it gets its own wording. TopN and BottomN show the group
        // order's name, the count and the field, plus ", others discarded" when set.
        if (group.order == ReportGroup::Order::Sort)
            options << QStringLiteral("sorted by %1").arg(group.orderBy);
        else if (group.order != ReportGroup::Order::None)
            options << QStringLiteral("%1 %2 by %3%4")
                           .arg(names::groupOrder.name(group.order))
                           .arg(group.topN)
                           .arg(group.orderBy, group.discardOthers ? QStringLiteral(", others discarded") : QString());
        if (group.hierarchical)
            options << QStringLiteral("hierarchical: %1 under %2, indent %3")
                           .arg(group.instanceField, group.parentField)
                           .arg(group.indent);
        // Example with name Region, field Orders.Region, TopN 5 by Amount and discard on: "  #1
        // Region: Orders.Region, condition ..., <direction>; repeat header, keep together, <TopN
        // name> 5 by Amount, others discarded".
        out(QStringLiteral("  #%1 %2: %3, condition %4, %5; %6")
                .arg(i + 1)
                .arg(group.name, group.field)
                .arg(group.condition)
                .arg(names::sortDirection.name(group.direction), options.join(QStringLiteral(", "))));
    }

    // Captures none by reference so the empty marker matches the other headings.
    const auto printSort = [&](const QString &heading, const QList<SortField> &fields) {
        out(heading);
        if (fields.isEmpty())
            out(none);
        for (const SortField &field : fields)
            out(QStringLiteral("  %1 %2").arg(field.field, names::sortDirection.name(field.direction)));
    };
    printSort(QStringLiteral("Sort:"), def.sortFields);
    printSort(QStringLiteral("Group sort:"), def.groupSortFields);

    out(QStringLiteral("Page: %1").arg(pageText(def.page)));
    out(QStringLiteral("Font: %1").arg(fontText(def.font)));
    out(QStringLiteral("Sections:"));
    // Every section is listed with its code and whether it is visible or hidden, followed by its
    // objects; a named object shows its name in quotes.
    for (const ReportSection &section : def.sections) {
        out(QStringLiteral("  %1 %2%3")
                .arg(section.code)
                .arg(section.name, section.visible ? QStringLiteral(" (visible)") : QStringLiteral(" (hidden)")));
        for (const ReportObject &object : section.objects)
            out(QStringLiteral("    %1%2: %3")
                    .arg(names::objectKind.name(object.kind),
                         object.name.isEmpty() ? QString() : QStringLiteral(" \"%1\"").arg(object.name),
                         objectShows(object, def)));
    }

    out(QStringLiteral("Graphs:"));
    if (def.graphs.isEmpty())
        out(none);
    // Graph numbers are one-based, matching the JSON "number" key and objectShows.
    for (int i = 0; i < def.graphs.size(); ++i) {
        const ReportGraph &graph = def.graphs[i];
        out(QStringLiteral("  #%1 in section %2 at %3: type %4 (%5), subtype %6")
                .arg(i + 1)
                .arg(graph.sectionCode)
                .arg(graph.position)
                .arg(graph.type)
                .arg(graphTypeName(graph.type))
                .arg(graph.subtype));
    }

    out(QStringLiteral("Parameters:"));
    if (def.parameters.isEmpty())
        out(none);
    for (const ReportParameter &param : def.parameters) {
        out(QStringLiteral("  %1: %2 (%3)").arg(param.name, names::parameterType.name(param.type), names::parameterKind.name(param.kind)));
        out(QStringLiteral("    prompt: %1").arg(param.prompt));
        // The single default prints first, then each listed value with its description in
        // parentheses when it has one.
        if (param.defaultValue)
            out(QStringLiteral("    default: %1").arg(valueText(*param.defaultValue)));
        for (const ParameterValue &value : param.defaults)
            out(QStringLiteral("    value: %1%2")
                    .arg(valueText(value.value),
                         value.description.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(value.description)));
        out(QStringLiteral("    pick list: sort %1%2%3")
                .arg(names::pickListSort.name(param.pickListSort),
                     param.sortOnDescriptions ? QStringLiteral(", on descriptions") : QString(),
                     param.showDescriptionsOnly ? QStringLiteral(", descriptions only") : QString()));
    }

    out(QStringLiteral("Saved data:"));
    if (def.savedData.isEmpty())
        out(none);
    for (const SavedTableData &data : def.savedData)
        out(QStringLiteral("  %1: %2 rows").arg(data.table).arg(data.rows.size()));
}

//! Checks the report's formulas (all but the initialization formula, which
//! holds INI text, unless \a names asks for it) and its two selections, one
//! line each: "ok" or the error. Answers the exit code.
int checkReport(const QString &path, const QStringList &names)
{
    // An engine of its own is opened for the check; the job number it returns identifies the
    // report in all calls that follow.
    PrintEngine engine;
    engine.openEngine();
    const int job = engine.openJob(path);
    // Job 0 means the open failed; the reason is then held under job 0, not under a job number.
    if (job == 0) {
        err(engine.errorText(0));
        return 1;
    }
    int failures = 0;
    // line() counts failures and prints the engine's current error for the job. It must be called
    // right after the check it reports, before another call can replace that error text.
    const auto line = [&](const QString &what, bool ok) {
        if (ok) {
            out(what + QStringLiteral(": ok"));
            return;
        }
        ++failures;
        out(what + QStringLiteral(": ") + engine.errorText(job));
    };
    // Named formulas restrict the check to exactly those. The selection formulas are checked only
    // when no names are given.
    QStringList formulas = names;
    // The initialization formula is matched by name, case-insensitively, and skipped because its
    // text is not formula syntax.
    if (formulas.isEmpty()) {
        for (const ReportFormula &f : engine.report(job)->formulas)
            if (f.name.compare(u"Quorvel Ini", Qt::CaseInsensitive) != 0)
                formulas.append(f.name);
        line(QStringLiteral("record selection"), engine.checkSelectionFormula(job));
        line(QStringLiteral("group selection"), engine.checkGroupSelectionFormula(job));
    }
    // All together, as a run holds them: linear in the formulas, and a
    // variable declared with two types in two formulas is found.
    for (const FormulaCheck &check : formulas.isEmpty() ? std::vector<FormulaCheck>{} : engine.checkFormulas(job, formulas)) {
        // Each result comes back with its own text, so failures here use check.text rather than
        // the engine's last error.
        const QString what = QStringLiteral("{@%1}").arg(check.name);
        if (check.error.isError()) {
            ++failures;
            out(what + QStringLiteral(": ") + check.text);
        } else {
            out(what + QStringLiteral(": ok"));
        }
    }
    // Exit code 1 means any one of the checks above failed.
    return failures == 0 ? 0 : 1;
}

//! \a json with DEL and the C1 controls, which JSON may hold as they are, written
//! as \u escapes too (the C0 controls already are), so the output is as safe
//! on a terminal as the text form and still the same JSON.
QByteArray jsonForTerminal(const QByteArray &json)
{
    const QString text = QString::fromUtf8(json);
    QString safe;
    safe.reserve(text.size());
    for (const QChar c : text) {
        // 0x7f is DEL and 0x80 to 0x9f are the C1 controls; every other character, including
        // already escaped C0 controls, passes through unchanged.
        if (c.unicode() >= 0x7f && c.unicode() <= 0x9f)
            safe += QStringLiteral("\\u%1").arg(int(c.unicode()), 4, 16, QLatin1Char('0'));
        else
            safe += c;
    }
    return safe.toUtf8();
}

//! NAME=VALUE split at the first "=": false when there is none or NAME is empty.
bool splitAssignment(const QString &text, QString *name, QString *value)
{
    // Only the first "=" splits, so "NAME=a=b" gives name NAME and value "a=b".
    const qsizetype at = text.indexOf(QLatin1Char('='));
    // at is -1 when there is no "=" and 0 when the text starts with one; both are rejected.
    if (at <= 0)
        return false;
    *name = text.left(at).trimmed();
    *value = text.mid(at + 1);
    // The name is trimmed but the value is kept exactly, so " X =1" gives X and "1", and "  =1"
    // fails because its name trims to nothing.
    return !name->isEmpty();
}

//! \a text (an SQLite file path, or a PostgreSQL URI as `data create` takes)
//! as the location of a table that now reads \a current's table or query,
//! with the logon the URI gives over \a logon. False with \a error when the
//! URI names no database.
bool tableLocationOf(const QString &text, TableLocation *location, TableLogon *logon, QString *error)
{
    // Anything the parser does not classify as PostgreSQL is taken as a SQLite file path, made
    // absolute so the report does not depend on the working directory at run time.
    const qv::StoreLocation store = qv::StoreLocation::parse(text);
    // The SQLite branch clears every connection field, so a table that used to point at a server
    // keeps no leftover host, port or user. Its table and query stay as they were.
    if (store.kind() != qv::StoreLocation::Kind::PostgreSQL) {
        location->kind = TableLocation::Kind::SqliteFile;
        location->file = QFileInfo(text.trimmed()).absoluteFilePath();
        location->driver.clear();
        location->host.clear();
        location->port = -1;
        location->database.clear();
        location->user.clear();
        location->options.clear();
        return true;
    }
    // The store's own reading of such URIs: host or socket folder, port, user,
    // password, database, and libpq options from the query.
    const QString name = QStringLiteral("qv-ctl-location-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool ok = true;
    {
        const QSqlDatabase db = qv::PostgresDialect().addConnection(name, store, 0);
        // An empty database name means the URI did not name a database, which is the one case
        // rejected here.
        if (db.databaseName().isEmpty()) {
            *error = QStringLiteral("%1 is not a PostgreSQL URI such as postgresql://user@host:5432/sales")
                         .arg(store.displayText());
            ok = false;
        } else {
            // Only the fields the connection reports are copied; the table and query in location
            // are left, so the table reads the same source on the new server.
            location->kind = TableLocation::Kind::Connection;
            location->file.clear();
            location->driver = QStringLiteral("QPSQL");
            location->host = db.hostName();
            location->port = db.port();
            location->database = db.databaseName();
            location->user = db.userName();
            location->options = db.connectOptions();
            // The logon names the same server; it would else override the URI.
            logon->server = db.hostName();
            logon->database = db.databaseName();
            logon->user = db.userName();
            // An existing logon password is replaced only when the URI carries one, so a URI
            // without a password keeps the stored one.
            if (!db.password().isEmpty())
                logon->password = db.password();
        }
    }
    // The temporary connection is removed on both the success and the error path.
    QSqlDatabase::removeDatabase(name);
    return ok;
}

//! The progress line on a terminal, rewritten in place.
class Progress
{
public:
    // Progress is drawn only when stderr is a terminal, so redirected or piped stderr gets no
    // carriage-return lines.
    Progress() : m_shown(isatty(fileno(stderr)) == 1) {}
    void show(const JobInfo &info)
    {
        // m_dirty records that a line was drawn, so clear() erases only something actually shown.
        if (!m_shown)
            return;
        std::fputs(qPrintable(QStringLiteral("\rRecords read: %1, selected: %2").arg(info.recordsRead).arg(info.recordsSelected)),
                   stderr);
        std::fflush(stderr);
        m_dirty = true;
    }
    void clear()
    {
        // "\r\033[K" returns to the start of the line and erases to its end, so the final message
        // that follows starts on a clean line.
        if (m_dirty)
            std::fputs("\r\033[K", stderr);
        m_dirty = false;
    }

private:
    bool m_shown;
    bool m_dirty = false;
};

//! report run: opens the job, applies the command line's settings, exports it
//! to the file and waits for the run, showing progress on a terminal.
int runReport(const QString &file, const ReportRunArguments &run)
{
    // Options are all checked before the engine is opened, so a usage mistake costs no report
    // loading.
    if (!run.out)
        return qv::ctl::usageError(QStringLiteral("--out FILE.csv|FILE.txt is missing (usage: report run FILE ... --out FILE)"));
    const QString outPath = *run.out;
    // The suffix is lower-cased, so FILE.CSV is accepted and picks the CSV format like FILE.csv.
    const QString suffix = QFileInfo(outPath).suffix().toLower();
    if (suffix != u"csv" && suffix != u"txt")
        return qv::ctl::usageError(QStringLiteral("--out needs a file ending in .csv or .txt, not \"%1\"").arg(outPath));
    // One loop checks all three NAME=VALUE options with their own wording. The later loops then
    // call splitAssignment again without checking its result, relying on this pass.
    QString name, value;
    for (const auto &[list, option, shape] : {std::tuple{&run.parameters, "--param", "NAME=VALUE"},
                                              std::tuple{&run.formulas, "--formula", "NAME=TEXT"},
                                              std::tuple{&run.locations, "--location", "TABLE=LOCATION"}}) {
        for (const QString &item : *list) {
            if (!splitAssignment(item, &name, &value))
                return qv::ctl::usageError(QStringLiteral("%1 needs %2, not \"%3\"")
                                               .arg(QLatin1String(option), QLatin1String(shape), item));
        }
    }

    // The order that follows is parameters, selection, formulas, table locations, export and then
    // start; each step stops the run at its first failure with the engine's error for the job.
    PrintEngine engine;
    engine.openEngine();
    const int job = engine.openJob(file);
    // Job 0 means the open failed; the reason is held under job 0.
    if (job == 0) {
        qv::ctl::errLine(engine.errorText(0));
        return 1;
    }
    const auto failed = [&] {
        err(engine.errorText(job));
        return 1;
    };
    // A name is cleared only at its first occurrence, so "--param R=a --param R=b" leaves both a
    // and b as current values. Names compare case-insensitively, so "r" and "R" count as one
    // parameter.
    QStringList cleared;
    for (const QString &item : run.parameters) {
        splitAssignment(item, &name, &value);
        if (!cleared.contains(name, Qt::CaseInsensitive)) {
            if (!engine.clearParameterCurrentValues(job, name))
                return failed();
            cleared << name;
        }
        // Every command-line value is passed as a string, with an empty description.
        if (!engine.addParameterCurrentValue(job, name, QString(), TypedValue{TypedValue::Type::String, value}))
            return failed();
    }
    if (run.selection && !engine.setSelectionFormula(job, *run.selection))
        return failed();
    for (const QString &item : run.formulas) {
        splitAssignment(item, &name, &value);
        if (!engine.setFormula(job, name, value))
            return failed();
    }
    for (const QString &item : run.locations) {
        splitAssignment(item, &name, &value);
        // A negative index means the report has no table by that name, which is a usage error
        // reported without the engine's error text.
        const int table = engine.report(job)->tableIndex(name);
        if (table < 0) {
            err(QStringLiteral("--location: the report has no table \"%1\"").arg(name));
            return 1;
        }
        // The current location and logon are the starting point, so tableLocationOf changes only
        // the connection parts and keeps the table or query and any fields it does not set.
        TableLocation location = *engine.tableLocation(job, table);
        TableLogon logon = *engine.tableLogon(job, table);
        QString error;
        // A blank value is refused before parsing; error then stays empty, which selects the "no
        // location given" message.
        if (value.trimmed().isEmpty() || !tableLocationOf(value, &location, &logon, &error)) {
            err(QStringLiteral("--location %1: %2").arg(name, error.isEmpty() ? QStringLiteral("no location given") : error));
            return 1;
        }
        if (!engine.setTableLocation(job, table, location) || !engine.setTableLogon(job, table, logon))
            return failed();
    }
    // The format follows the suffix checked earlier: "csv" gives CSV and only "txt" is left for
    // plain text.
    const ExportOptions options{suffix == u"csv" ? ExportOptions::Format::Csv : ExportOptions::Format::Text, outPath};
    if (!engine.exportTo(job, options))
        return failed();

    // Ctrl-C or SIGTERM cancels the run; closing the job then waits for it
    // and its partial output is gone.
    qv::TerminationSignals termination;
    // termination is created before the job starts, so a signal arriving at any point of the run
    // is recorded.
    if (!engine.startJob(job))
        return failed();
    Progress progress;
    QElapsedTimer shown;
    shown.start();
    JobInfo info;
    // The loop polls every 10 ms until the status leaves InProgress. A received signal cancels the
    // job and leaves the loop at once.
    while (engine.jobStatus(job, &info) == JobStatus::InProgress) {
        if (qv::TerminationSignals::received() != 0) {
            engine.cancelJob(job);
            break;
        }
        // Progress is redrawn at most every 100 ms, about one in ten polls, to keep terminal
        // output light.
        if (shown.elapsed() >= 100) {
            progress.show(info);
            shown.restart();
        }
        QThread::msleep(10);
    }
    // The progress line is erased before any final message, whatever the outcome.
    progress.clear();
    // Status and error text are read before closeJob, since the job's information may no longer be
    // reachable once it is closed.
    const JobStatus status = engine.jobStatus(job, &info);
    const QString error = engine.errorText(job);
    engine.closeJob(job); // waits for the run
    if (status == JobStatus::Completed) {
        out(QStringLiteral("Records read: %1, selected: %2; written to %3")
                .arg(info.recordsRead).arg(info.recordsSelected).arg(QFileInfo(outPath).absoluteFilePath()));
        return 0;
    }
    // A cancelled run exits with 128 plus the signal number, the shell convention; SIGINT (2)
    // gives 130 and SIGTERM (15) gives 143.
    if (const int signal = qv::TerminationSignals::received(); signal != 0) {
        err(QStringLiteral("the run was cancelled; %1 was not written").arg(outPath));
        return 128 + signal;
    }
    // A status other than Completed or Failed is shown by its number.
    err(status == JobStatus::Failed ? error : QStringLiteral("the run did not finish (status %1)").arg(int(status)));
    return 1;
}

} // namespace

// args[1] names the subcommand; QStringList::value gives an empty string when it is missing, so
// too few arguments fall through to the unknown-command error. The json flag affects only inspect.
int runReportCommand(const QStringList &args, bool json, const ReportRunArguments &run, const ReportInitArguments &init)
{
    // init, run and inspect take exactly one file argument.
    if (args.value(1) == u"init" && args.size() == 3)
        return initReport(args[2], init);
    if (args.value(1) == u"run" && args.size() == 3)
        return runReport(args[2], run);
    // inspect loads the definition without an engine, so it also works for reports whose data
    // sources cannot be reached.
    if (args.value(1) == u"inspect" && args.size() == 3) {
        LoadError error;
        const std::optional<ReportDefinition> def = loadReport(args[2], &error);
        if (!def) {
            qv::ctl::errLine(error.text());
            return 1;
        }
        // The JSON goes through jsonForTerminal so control characters from the report file reach
        // the terminal only as escapes.
        if (json)
            std::fputs(jsonForTerminal(QJsonDocument(reportJson(*def)).toJson(QJsonDocument::Indented)).constData(), stdout);
        else
            printReport(*def);
        return 0;
    }
    // check takes the file and then any number of formula names; with none, all formulas and both
    // selections are checked.
    if (args.value(1) == u"check" && args.size() >= 3)
        return checkReport(args[2], args.mid(3));
    // Exit code 2 marks a command-line mistake, apart from the 1 that failed commands return.
    err(QStringLiteral("unknown report command; see quorvelctl --help"));
    return 2;
}

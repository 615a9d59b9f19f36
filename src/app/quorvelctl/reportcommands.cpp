#include "reportcommands.h"

#include "printengine/api/printengine.h"
#include "printengine/model/reportloader.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTime>

#include "console.h"

#include <cstdio>

using namespace qv::pe;

namespace {

using qv::ctl::err;
using qv::ctl::out;



QString fieldTypeName(FieldType type)
{
    switch (type) {
    case FieldType::String: return QStringLiteral("string");
    case FieldType::Number: return QStringLiteral("number");
    case FieldType::Currency: return QStringLiteral("currency");
    case FieldType::Boolean: return QStringLiteral("boolean");
    case FieldType::Date: return QStringLiteral("date");
    case FieldType::Time: return QStringLiteral("time");
    case FieldType::DateTime: return QStringLiteral("datetime");
    case FieldType::Memo: return QStringLiteral("memo");
    }
    return QString();
}

QString parameterTypeName(ReportParameter::ValueType type)
{
    using T = ReportParameter::ValueType;
    switch (type) {
    case T::Number: return QStringLiteral("number");
    case T::Currency: return QStringLiteral("currency");
    case T::Boolean: return QStringLiteral("boolean");
    case T::Date: return QStringLiteral("date");
    case T::String: return QStringLiteral("string");
    case T::DateTime: return QStringLiteral("datetime");
    case T::Time: return QStringLiteral("time");
    }
    return QString();
}

QString parameterKindName(ReportParameter::ValueKind kind)
{
    using K = ReportParameter::ValueKind;
    switch (kind) {
    case K::Range: return QStringLiteral("range");
    case K::Discrete: return QStringLiteral("discrete");
    case K::DiscreteAndRange: return QStringLiteral("discreteAndRange");
    }
    return QString();
}

QString pickListSortName(ReportParameter::PickListSort sort)
{
    using S = ReportParameter::PickListSort;
    switch (sort) {
    case S::None: return QStringLiteral("none");
    case S::AlphaAscending: return QStringLiteral("alphaAscending");
    case S::AlphaDescending: return QStringLiteral("alphaDescending");
    case S::NumericAscending: return QStringLiteral("numericAscending");
    case S::NumericDescending: return QStringLiteral("numericDescending");
    }
    return QString();
}

QString directionName(SortDirection direction)
{
    return direction == SortDirection::Ascending ? QStringLiteral("ascending") : QStringLiteral("descending");
}

QString orderName(ReportGroup::Order order)
{
    using O = ReportGroup::Order;
    switch (order) {
    case O::None: return QStringLiteral("none");
    case O::Sort: return QStringLiteral("sort");
    case O::TopN: return QStringLiteral("topN");
    case O::BottomN: return QStringLiteral("bottomN");
    }
    return QString();
}

QString graphTypeName(int type)
{
    switch (type) {
    case 0: return QStringLiteral("bar");
    case 1: return QStringLiteral("line");
    case 2: return QStringLiteral("area");
    case 3: return QStringLiteral("pie");
    case 4: return QStringLiteral("doughnut");
    case 5: return QStringLiteral("3D riser");
    case 6: return QStringLiteral("3D surface");
    case 345: return QStringLiteral("XY scatter");
    case 8: return QStringLiteral("radar");
    case 9: return QStringLiteral("bubble");
    case 10: return QStringLiteral("stock");
    }
    return QStringLiteral("unknown");
}

QString summaryName(SummaryFunction function)
{
    using F = SummaryFunction;
    switch (function) {
    case F::Sum: return QStringLiteral("sum");
    case F::Count: return QStringLiteral("count");
    case F::DistinctCount: return QStringLiteral("distinctCount");
    case F::Average: return QStringLiteral("average");
    case F::Minimum: return QStringLiteral("minimum");
    case F::Maximum: return QStringLiteral("maximum");
    case F::Variance: return QStringLiteral("variance");
    case F::PopulationVariance: return QStringLiteral("populationVariance");
    case F::StdDev: return QStringLiteral("stdDev");
    case F::PopulationStdDev: return QStringLiteral("populationStdDev");
    }
    return QString();
}

QString specialName(SpecialField special)
{
    using S = SpecialField;
    switch (special) {
    case S::PageNumber: return QStringLiteral("pageNumber");
    case S::TotalPages: return QStringLiteral("totalPages");
    case S::PageNOfM: return QStringLiteral("pageNOfM");
    case S::PrintDate: return QStringLiteral("printDate");
    case S::PrintTime: return QStringLiteral("printTime");
    case S::RecordNumber: return QStringLiteral("recordNumber");
    case S::GroupNumber: return QStringLiteral("groupNumber");
    case S::ReportTitle: return QStringLiteral("reportTitle");
    }
    return QString();
}

QString objectKindName(ReportObject::Kind kind)
{
    using K = ReportObject::Kind;
    switch (kind) {
    case K::Text: return QStringLiteral("text");
    case K::Field: return QStringLiteral("field");
    case K::Formula: return QStringLiteral("formula");
    case K::Summary: return QStringLiteral("summary");
    case K::Special: return QStringLiteral("special");
    case K::Graph: return QStringLiteral("graph");
    }
    return QString();
}

//! What an object shows, as one line of text.
QString objectShows(const ReportObject &object, const ReportDefinition &def)
{
    using K = ReportObject::Kind;
    switch (object.kind) {
    case K::Text: return object.text;
    case K::Field: return QStringLiteral("{%1.%2}").arg(object.table, object.field);
    case K::Formula: return QStringLiteral("{@%1}").arg(object.formula);
    case K::Summary: {
        const QString over = object.formula.isEmpty() ? QStringLiteral("{%1.%2}").arg(object.table, object.field)
                                                      : QStringLiteral("{@%1}").arg(object.formula);
        const QString scope = object.group < 0 ? QStringLiteral("report")
                                               : QStringLiteral("group %1").arg(object.group + 1);
        return QStringLiteral("%1(%2) per %3").arg(summaryName(object.function), over, scope);
    }
    case K::Special: return specialName(object.special);
    case K::Graph: {
        const ReportGraph *graph = object.graph >= 0 && object.graph < def.graphs.size() ? &def.graphs[object.graph] : nullptr;
        return graph ? QStringLiteral("graph %1 (%2)").arg(object.graph + 1).arg(graphTypeName(graph->type))
                     : QStringLiteral("graph");
    }
    }
    return QString();
}

//! A formula text with plain line ends.
QString plainLines(const QString &text)
{
    QString plain = text;
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return plain;
}

//! Prints \a text line by line, each line indented by \a indent.
void outIndented(const QString &text, const QString &indent)
{
    for (const QString &line : plainLines(text).split(QLatin1Char('\n')))
        out(indent + line);
}

QString valueText(const QVariant &value)
{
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

QJsonValue valueJson(const QVariant &value)
{
    if (value.isNull())
        return QJsonValue::Null;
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
    QJsonObject root;
    root[QStringLiteral("file")] = def.fileName;
    root[QStringLiteral("title")] = def.title;
    root[QStringLiteral("description")] = def.description;

    QJsonArray tables;
    for (const ReportTable &table : def.tables) {
        QJsonObject t;
        t[QStringLiteral("name")] = table.name;
        t[QStringLiteral("kind")] = table.location.kind == TableLocation::Kind::SqliteFile ? QStringLiteral("sqlite")
                                                                                         : QStringLiteral("connection");
        t[QStringLiteral("location")] = locationText(table.location);
        if (!table.location.table.isEmpty())
            t[QStringLiteral("table")] = table.location.table;
        if (!table.location.query.isEmpty())
            t[QStringLiteral("query")] = plainLines(table.location.query);
        QJsonArray fields;
        for (const TableField &field : table.fields)
            fields.append(QJsonObject{{QStringLiteral("name"), field.name}, {QStringLiteral("type"), fieldTypeName(field.type)}});
        t[QStringLiteral("fields")] = fields;
        tables.append(t);
    }
    root[QStringLiteral("tables")] = tables;

    QJsonArray links;
    for (const TableLink &link : def.links)
        links.append(QJsonObject{{QStringLiteral("from"), link.fromTable + QLatin1Char('.') + link.fromField},
                                 {QStringLiteral("to"), link.toTable + QLatin1Char('.') + link.toField},
                                 {QStringLiteral("join"), link.join == TableLink::Join::Inner ? QStringLiteral("inner")
                                                                                              : QStringLiteral("leftOuter")}});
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
                      {QStringLiteral("direction"), directionName(group.direction)},
                      {QStringLiteral("repeatHeader"), group.repeatHeader},
                      {QStringLiteral("keepTogether"), group.keepTogether},
                      {QStringLiteral("order"), orderName(group.order)},
                      {QStringLiteral("discardOthers"), group.discardOthers},
                      {QStringLiteral("hierarchical"), group.hierarchical}};
        if (group.order != ReportGroup::Order::None)
            g[QStringLiteral("orderBy")] = group.orderBy;
        if (group.order == ReportGroup::Order::TopN || group.order == ReportGroup::Order::BottomN)
            g[QStringLiteral("topN")] = group.topN;
        if (group.hierarchical) {
            g[QStringLiteral("instanceField")] = group.instanceField;
            g[QStringLiteral("parentField")] = group.parentField;
            g[QStringLiteral("indent")] = group.indent;
        }
        groups.append(g);
    }
    root[QStringLiteral("groups")] = groups;

    const auto sortJson = [](const QList<SortField> &fields) {
        QJsonArray array;
        for (const SortField &field : fields)
            array.append(QJsonObject{{QStringLiteral("field"), field.field},
                                     {QStringLiteral("direction"), directionName(field.direction)}});
        return array;
    };
    root[QStringLiteral("sort")] = sortJson(def.sortFields);
    root[QStringLiteral("groupSort")] = sortJson(def.groupSortFields);

    QJsonArray sections;
    for (const ReportSection &section : def.sections) {
        QJsonArray objects;
        for (const ReportObject &object : section.objects) {
            QJsonObject o{{QStringLiteral("type"), objectKindName(object.kind)},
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
                      {QStringLiteral("type"), parameterTypeName(param.type)},
                      {QStringLiteral("kind"), parameterKindName(param.kind)},
                      {QStringLiteral("prompt"), param.prompt}};
        if (param.defaultValue)
            p[QStringLiteral("default")] = valueJson(*param.defaultValue);
        QJsonArray values;
        for (const ParameterValue &value : param.defaults)
            values.append(QJsonObject{{QStringLiteral("value"), valueJson(value.value)},
                                      {QStringLiteral("description"), value.description}});
        p[QStringLiteral("values")] = values;
        p[QStringLiteral("pickList")] = QJsonObject{{QStringLiteral("sort"), pickListSortName(param.pickListSort)},
                                                    {QStringLiteral("sortOnDescriptions"), param.sortOnDescriptions},
                                                    {QStringLiteral("showDescriptionsOnly"), param.showDescriptionsOnly}};
        parameters.append(p);
    }
    root[QStringLiteral("parameters")] = parameters;

    QJsonArray saved;
    for (const SavedTableData &data : def.savedData)
        saved.append(QJsonObject{{QStringLiteral("table"), data.table}, {QStringLiteral("rows"), int(data.rows.size())}});
    root[QStringLiteral("savedData")] = saved;
    return root;
}

// --- as text -----------------------------------------------------------------

void printReport(const ReportDefinition &def)
{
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
        for (const TableField &field : table.fields)
            out(QStringLiteral("    field %1: %2").arg(field.name, fieldTypeName(field.type)));
    }

    out(QStringLiteral("Links:"));
    if (def.links.isEmpty())
        out(none);
    for (const TableLink &link : def.links)
        out(QStringLiteral("  %1.%2 -> %3.%4 (%5)")
                .arg(link.fromTable, link.fromField, link.toTable, link.toField,
                     link.join == TableLink::Join::Inner ? QStringLiteral("inner") : QStringLiteral("leftOuter")));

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
    for (int i = 0; i < def.groups.size(); ++i) {
        const ReportGroup &group = def.groups[i];
        QStringList options;
        options << (group.repeatHeader ? QStringLiteral("repeat header") : QStringLiteral("no repeat header"));
        options << (group.keepTogether ? QStringLiteral("keep together") : QStringLiteral("not kept together"));
        if (group.order == ReportGroup::Order::Sort)
            options << QStringLiteral("sorted by %1").arg(group.orderBy);
        else if (group.order != ReportGroup::Order::None)
            options << QStringLiteral("%1 %2 by %3%4")
                           .arg(orderName(group.order))
                           .arg(group.topN)
                           .arg(group.orderBy, group.discardOthers ? QStringLiteral(", others discarded") : QString());
        if (group.hierarchical)
            options << QStringLiteral("hierarchical: %1 under %2, indent %3")
                           .arg(group.instanceField, group.parentField)
                           .arg(group.indent);
        out(QStringLiteral("  #%1 %2: %3, condition %4, %5; %6")
                .arg(i + 1)
                .arg(group.name, group.field)
                .arg(group.condition)
                .arg(directionName(group.direction), options.join(QStringLiteral(", "))));
    }

    const auto printSort = [&](const QString &heading, const QList<SortField> &fields) {
        out(heading);
        if (fields.isEmpty())
            out(none);
        for (const SortField &field : fields)
            out(QStringLiteral("  %1 %2").arg(field.field, directionName(field.direction)));
    };
    printSort(QStringLiteral("Sort:"), def.sortFields);
    printSort(QStringLiteral("Group sort:"), def.groupSortFields);

    out(QStringLiteral("Sections:"));
    for (const ReportSection &section : def.sections) {
        out(QStringLiteral("  %1 %2%3")
                .arg(section.code)
                .arg(section.name, section.visible ? QStringLiteral(" (visible)") : QStringLiteral(" (hidden)")));
        for (const ReportObject &object : section.objects)
            out(QStringLiteral("    %1%2: %3")
                    .arg(objectKindName(object.kind),
                         object.name.isEmpty() ? QString() : QStringLiteral(" \"%1\"").arg(object.name),
                         objectShows(object, def)));
    }

    out(QStringLiteral("Graphs:"));
    if (def.graphs.isEmpty())
        out(none);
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
        out(QStringLiteral("  %1: %2 (%3)").arg(param.name, parameterTypeName(param.type), parameterKindName(param.kind)));
        out(QStringLiteral("    prompt: %1").arg(param.prompt));
        if (param.defaultValue)
            out(QStringLiteral("    default: %1").arg(valueText(*param.defaultValue)));
        for (const ParameterValue &value : param.defaults)
            out(QStringLiteral("    value: %1%2")
                    .arg(valueText(value.value),
                         value.description.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(value.description)));
        out(QStringLiteral("    pick list: sort %1%2%3")
                .arg(pickListSortName(param.pickListSort),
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
    PrintEngine engine;
    engine.openEngine();
    const int job = engine.openJob(path);
    if (job == 0) {
        err(engine.errorText(0));
        return 1;
    }
    int failures = 0;
    const auto line = [&](const QString &what, bool ok) {
        if (ok) {
            out(what + QStringLiteral(": ok"));
            return;
        }
        ++failures;
        out(what + QStringLiteral(": ") + engine.errorText(job));
    };
    QStringList formulas = names;
    if (formulas.isEmpty()) {
        for (const ReportFormula &f : engine.report(job)->formulas)
            if (f.name.compare(u"Quorvel Ini", Qt::CaseInsensitive) != 0)
                formulas.append(f.name);
        line(QStringLiteral("record selection"), engine.checkSelectionFormula(job));
        line(QStringLiteral("group selection"), engine.checkGroupSelectionFormula(job));
    }
    for (const QString &name : formulas)
        line(QStringLiteral("{@%1}").arg(name), engine.checkFormula(job, name));
    return failures == 0 ? 0 : 1;
}

} // namespace

int runReportCommand(const QStringList &args, bool json)
{
    if (args.value(1) == u"inspect" && args.size() == 3) {
        LoadError error;
        const std::optional<ReportDefinition> def = loadReport(args[2], &error);
        if (!def) {
            std::fprintf(stderr, "%s\n", qPrintable(error.text()));
            return 1;
        }
        if (json)
            std::fputs(QJsonDocument(reportJson(*def)).toJson(QJsonDocument::Indented).constData(), stdout);
        else
            printReport(*def);
        return 0;
    }
    if (args.value(1) == u"check" && args.size() >= 3)
        return checkReport(args[2], args.mid(3));
    err(QStringLiteral("unknown report command; see quorvelctl --help"));
    return 2;
}

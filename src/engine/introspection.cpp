// What the report itself contains, read from the open print job: its
// sections with their visibility and graphs, its tables, its parameters with
// their default values, and the options of the groups and graphs the setup
// makes accessible.
//
// The arrays hold as many records as the print engine reports: a report with
// more sections or tables than usual is read whole, never refused or cut.

#include "engine/tcrwengine.h"

namespace qv {

using namespace Qt::Literals::StringLiterals;

void TcrwEngine::scanSections()
{
    sections.assign(size_t(std::max(TotalSections, 0)), sectionInfoT{});
    bool areaShown = true;
    try {
        for (sectionInfoT &section : sections) {
            section.setCode(PEGetSectionCode(int(&section - sections.data())));
            if (section.sectionNo == 0)
                areaShown = PEGetAreaFormat(section.code).showArea.value_or(true);
            section.shown = PEGetSectionFormat(section.code).visible.value_or(true) && areaShown;
            section.graphCount = countGraphs(section.code);
            TotalGraphs += section.graphCount;
        }
    } catch (const TcrwException &error) {
        logEngineError(error);
    }
}

void TcrwEngine::readTables()
{
    log(LogPlain, u"Reading table info from report"_s, TcrwEngine::LogColour::black);
    tables.assign(size_t(std::max(TotalTables, 0)), dbaseItemT{});
    try {
        for (int i = 0; i < TotalTables; ++i) {
            dbaseItemT table;
            table.index = std::uint16_t(i);
            table.kind = 1;
            table.location = PEGetNthTableLocation(i).text();
            const pe::TableLogon logon = PEGetNthTableLogOnInfo(i);
            table.server = logon.server;
            table.database = logon.database;
            table.userId = logon.user;
            table.sessionUserId = PEGetNthTableSessionInfo(i).user;
            tables[size_t(i)] = std::move(table); // a record is kept only when read whole
        }
    } catch (const TcrwException &error) {
        logEngineError(error);
        return;
    }
    log(LogPlain, u"\tOk"_s, TcrwEngine::LogColour::blue);
}

void TcrwEngine::readParams()
{
    log(LogPlain, u"Reading parameter info from report"_s, TcrwEngine::LogColour::black);
    params.assign(size_t(std::max(TotalParams, 0)), paramInfoT{});
    ActiveParams = TotalParams;
    try {
        for (int i = 0; i < TotalParams; ++i) {
            paramInfoT param;
            param.active = true;
            param.index = i;
            param.fieldInfo = PEGetNthParameterField(i);
            param.value.type = param.fieldInfo.type;
            const QString &name = param.fieldInfo.name;
            const QString &reportName = param.fieldInfo.reportName;
            param.pickList = PEGetParameterPickListOption(name, reportName);
            param.valueInfo = PEGetParameterValueInfo(name, reportName);
            param.defaultCount = PEGetNParameterDefaultValues(name, reportName);
            QStringList items;
            for (int j = 0; j < param.defaultCount; ++j) {
                param.value = PEGetNthParameterDefaultValue(name, reportName, j);
                const QString description = PEGetNthParameterValueDescription(name, reportName, j);
                items << param.value.text() + paramInfoT::descriptionSeparator
                             + (description.isEmpty() ? u" "_s : description);
            }
            param.defaultList = items.join(paramInfoT::itemSeparator);
            params[size_t(i)] = std::move(param);
        }
    } catch (const TcrwException &error) {
        logEngineError(error);
        return;
    }
    log(LogPlain, u"\tOk"_s, TcrwEngine::LogColour::blue);
}

void TcrwEngine::readGroupOptions()
{
    if (groups.size() < size_t(std::max(ActiveGroups, 0)))
        groups.resize(size_t(ActiveGroups));
    for (int g = 0; g < ActiveGroups; ++g) {
        groupInfoT &group = groups[size_t(g)];
        try {
            group.options = PEGetGroupOptions(group.groupNo);
        } catch (const TcrwException &error) {
            logEngineError(error);
        }
    }
}

void TcrwEngine::readGraphInfo()
{
    if (graphs.size() < size_t(std::max(ActiveGraphs, 0)))
        graphs.resize(size_t(ActiveGraphs));
    for (int g = 0; g < ActiveGraphs; ++g) {
        graphInfoT &graph = graphs[size_t(g)];
        const std::optional<std::pair<int, int>> where = graphPosition(graph.graphNo);
        if (!where)
            continue; // the [Report] rule refuses access lists naming graphs the report lacks
        const int code = sections[size_t(where->first)].code;
        const int position = where->second;
        try {
            graph.type = PEGetGraphTypeInfo(code, position);
            graph.options = PEGetGraphOptionInfo(code, position);
            graph.axes = PEGetGraphAxisInfo(code, position);
            // A text the graph does not have comes back empty; a failure here
            // is reported like any other and ends this graph's reading.
            for (int t = 0; t < int(graph.texts.size()); ++t)
                graph.texts[size_t(t)] = PEGetGraphTextInfo(code, position, t);
            for (int f = 0; f < int(graph.fonts.size()); ++f)
                graph.fonts[size_t(f)] = PEGetGraphFontInfo(code, position, f);
        } catch (const TcrwException &error) {
            logEngineError(error);
        }
    }
}

std::optional<std::pair<int, int>> TcrwEngine::graphPosition(int graphNo) const
{
    if (graphNo < 0)
        return std::nullopt;
    int before = 0;
    for (size_t i = 0; i < sections.size(); ++i) {
        if (graphNo < before + sections[i].graphCount)
            return std::pair{int(i), graphNo - before};
        before += sections[i].graphCount;
    }
    return std::nullopt;
}

} // namespace qv

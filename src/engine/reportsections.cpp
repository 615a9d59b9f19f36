// Writing the engine's values of [Report], [Date Selection], [Headers] and
// the group sections into the stored setup, and reading them back: the
// generic rules of initprocessing.cpp with the stored forms of the access
// lists and the section codes, and what each section may leave out.

#include "engine/setuprules.h"
#include "engine/setuptables.h"
#include "engine/tcrwengine.h"

#include <algorithm>

namespace qv::setup {

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kReport = u"Report"_s;
const QString kDateSelection = u"Date Selection"_s;
const QString kHeaders = u"Headers"_s;


// Entry ids with a stored form or a reading rule of their own.
enum : int {
    GroupAccessListId = 4,
    GraphAccessListId = 7,
    TotalParamsId = 2,
    TotalSectionsId = 10,
    SectionCodesId = 11,
    SelectListAliasId = 19,
    DetailSortFieldsId = 22,
    DetailSortNamesId = 23,
    MacroListFormulaId = 43,
    FromNameId = 25,
    ToNameId = 26,
    AsAtNameId = 27,
    RestrictFormulaId = 28,
    DateListFieldsId = 31,
    DateListNamesId = 32,
    GroupNameFormulaId = 57,
    ByListNameFormulasId = 58,
    SortListFieldsId = 55,
    SortListNamesId = 56,
};

//! A count of a stored setup beyond 0..maxStoredCount cannot be the
//! report's: it is an error line, and the count is kept within those bounds,
//! so that no array, view or loop is made from it.
void boundCount(TcrwEngine &engine, const char *key, int &count)
{
    if (count >= 0 && count <= maxStoredCount)
        return;
    engine.log(TcrwEngine::LogError, u"\t"_s + QLatin1StringView(key) + u'=' + QString::number(count)
                                         + u" is out of range (0 to "_s + QString::number(maxStoredCount) + u')');
    count = std::clamp(count, 0, maxStoredCount);
}

//! The first \a count elements of \a items, bounded by their size.
template<typename T>
int firstOf(const std::vector<T> &items, int count)
{
    return std::clamp(count, 0, int(items.size()));
}

//! Makes \a items, when there are none yet, with \a count elements but at
//! least 2; grows them to \a count otherwise.
template<typename T>
void makeArray(std::vector<T> &items, int count)
{
    const int wanted = std::clamp(count, 0, maxStoredCount);
    if (items.empty())
        items.resize(size_t(std::max(wanted, 2)));
    else if (items.size() < size_t(wanted))
        items.resize(size_t(wanted));
}

//! The pieces of a stored comma list: cut at commas and blanks, empty pieces dropped.
QStringList listPieces(const QString &value)
{
    QStringList pieces;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= value.size(); ++i) {
        if (i == value.size() || value[i] == u',' || value[i] == u' ') {
            if (i > start)
                pieces << value.mid(start, i - start);
            start = i + 1;
        }
    }
    return pieces;
}

//! An access list's stored form: the numbers from 0 of the first \a count
//! elements, joined by ",".
template<typename T, typename Number>
QString accessList(const std::vector<T> &items, int count, Number number)
{
    QStringList numbers;
    for (int i = 0; i < firstOf(items, count); ++i)
        numbers << QString::number(number(items[size_t(i)]));
    return numbers.join(u',');
}

template<typename T, typename Number>
void readAccessList(const QString &value, std::vector<T> &items, int count, Number number)
{
    makeArray(items, count);
    const QStringList pieces = listPieces(value);
    for (int i = 0; i < firstOf(items, count) && i < pieces.size(); ++i)
        number(items[size_t(i)]) = int(readNumber(pieces[i]));
}

// A section's item in SectionCodes is "1" or "0" (shown), one character for
// its number of graphs ("0" plus the count: "0".."9", then ":" for 10, ";"
// for 11 and on), and the section code in decimal: "103025" is a shown section
// 3025 without graphs. The graph count stays one character wide whatever it
// is, so the code always starts at the third character and reading gives back
// the count written.
QString sectionCodesText(const TcrwEngine &engine)
{
    QStringList items;
    for (int i = 0; i < firstOf(engine.sections, engine.TotalSections); ++i) {
        const sectionInfoT &s = engine.sections[size_t(i)];
        items << QString(s.shown ? u'1' : u'0') + QChar(char16_t(u'0' + std::clamp(s.graphCount, 0, 0xD7FF - 48)))
                     + QString::number(s.code);
    }
    return items.join(u',');
}

void readSectionCodes(TcrwEngine &engine, const QString &value)
{
    makeArray(engine.sections, engine.TotalSections);
    const QStringList pieces = listPieces(value);
    for (int i = 0; i < firstOf(engine.sections, engine.TotalSections) && i < pieces.size(); ++i) {
        const QString &item = pieces[i];
        sectionInfoT &s = engine.sections[size_t(i)];
        s.shown = item.startsWith(u'1');
        s.graphCount = item.size() > 1 ? std::max(0, int(item[1].unicode()) - 48) : 0;
        s.setCode(int(readNumber(QStringView(item).mid(std::min<qsizetype>(2, item.size())))));
    }
}

} // namespace

void writeReport(TcrwEngine &engine)
{
    writeEntries(engine, ReportSection, kReport, nullptr, [&](const EntryDef &def) -> std::optional<QString> {
        switch (def.id) {
        case GroupAccessListId:
            return accessList(engine.groups, engine.ActiveGroups, [](const groupInfoT &g) { return g.groupNo; });
        case GraphAccessListId:
            return accessList(engine.graphs, engine.ActiveGraphs, [](const graphInfoT &g) { return g.graphNo; });
        case SectionCodesId:
            return sectionCodesText(engine);
        default:
            return std::nullopt;
        }
    });
}

void writeDateSelection(TcrwEngine &engine)
{
    // Without date selection only the three names are kept.
    writeEntries(engine, DateSelectionSection, kDateSelection, nullptr,
                 [&](const EntryDef &def) -> std::optional<QString> {
                     if (engine.SelectReportDates || def.id == FromNameId || def.id == ToNameId
                         || def.id == AsAtNameId)
                         return std::nullopt;
                     return QString();
                 });
}

void writeHeaders(TcrwEngine &engine)
{
    if (engine.HeaderInfo.isEmpty())
        engine.setupDoc->removeSection(kHeaders);
    else
        writeEntries(engine, HeadersSection, kHeaders, nullptr);
}

void writeGroups(TcrwEngine &engine)
{
    for (int i = 0; i < firstOf(engine.groups, engine.ActiveGroups); ++i) {
        const groupInfoT &group = engine.groups[size_t(i)];
        writeEntries(engine, AllGroupsSection, groupSectionName(group.groupNo), &group);
    }
}

void readReport(TcrwEngine &engine)
{
    const auto allowMissing = [&](const EntryDef &def) {
        switch (def.id) {
        case MacroListFormulaId:
            return true;
        case SelectListAliasId:
            // Written as no key when the author gave no alias.
            return true;
        case GroupAccessListId:
            return engine.ActiveGroups == 0;
        case GraphAccessListId:
            return engine.ActiveGraphs == 0;
        case SectionCodesId:
            return engine.TotalSections == 0; // written as no key, like an empty access list
        case DetailSortFieldsId:
        case DetailSortNamesId:
            return !engine.SortDetail;
        default:
            return false;
        }
    };
    const auto take = [&](const EntryDef &def, const QString &value) {
        switch (def.id) {
        case TotalParamsId:
            engine.TotalParams = int(readNumber(value));
            makeArray(engine.params, engine.TotalParams);
            return true;
        case TotalSectionsId:
            engine.TotalSections = int(readNumber(value));
            makeArray(engine.sections, engine.TotalSections);
            return true;
        case GroupAccessListId:
            readAccessList(value, engine.groups, engine.ActiveGroups, [](groupInfoT &g) -> int & { return g.groupNo; });
            return true;
        case GraphAccessListId:
            readAccessList(value, engine.graphs, engine.ActiveGraphs, [](graphInfoT &g) -> int & { return g.graphNo; });
            return true;
        case SectionCodesId:
            readSectionCodes(engine, value);
            return true;
        default:
            return false;
        }
    };
    readEntries(engine, ReportSection, kReport, nullptr, wholeValue, allowMissing, take);
    for (const auto &[key, count] : {std::pair{"TotalTables", &engine.TotalTables}, {"TotalParams", &engine.TotalParams},
                                     {"TotalGroups", &engine.TotalGroups}, {"TotalGraphs", &engine.TotalGraphs},
                                     {"ActiveParams", &engine.ActiveParams}, {"ActiveGroups", &engine.ActiveGroups},
                                     {"ActiveGraphs", &engine.ActiveGraphs}, {"TotalSections", &engine.TotalSections}})
        boundCount(engine, key, *count);
    // Arrays whose stored list was missing (no active element) exist all the same.
    makeArray(engine.params, engine.TotalParams);
    makeArray(engine.groups, engine.ActiveGroups);
    makeArray(engine.graphs, engine.ActiveGraphs);
}

void readDateSelection(TcrwEngine &engine)
{
    const auto isName = [](const EntryDef &def) {
        return def.id == FromNameId || def.id == ToNameId || def.id == AsAtNameId;
    };
    const auto allowMissing = [&](const EntryDef &def) {
        if (!engine.SelectReportDates)
            return !isName(def);
        if (def.id == RestrictFormulaId)
            return engine.UseRecordSelect;
        // A date list formula of comment lines only gives empty lists.
        return def.id == DateListFieldsId || def.id == DateListNamesId;
    };
    // Without date selection only the names are taken.
    const auto take = [&](const EntryDef &def, const QString &) { return !engine.SelectReportDates && !isName(def); };
    readEntries(engine, DateSelectionSection, kDateSelection, nullptr, wholeValue, allowMissing, take);
}

void readHeaders(TcrwEngine &engine)
{
    readEntries(engine, HeadersSection, kHeaders, nullptr, wholeValue);
}

void readGroups(TcrwEngine &engine)
{
    const auto allowMissing = [](const EntryDef &def) {
        // ByListNameFormulas is empty (no key) when no by-list name has "~~".
        return def.id == GroupNameFormulaId || def.id == SortListFieldsId || def.id == SortListNamesId
               || def.id == ByListNameFormulasId;
    };
    for (int i = 0; i < firstOf(engine.groups, engine.ActiveGroups); ++i) {
        groupInfoT &group = engine.groups[size_t(i)];
        readEntries(engine, AllGroupsSection, groupSectionName(group.groupNo), &group, wholeValue, allowMissing);
    }
}

} // namespace qv::setup

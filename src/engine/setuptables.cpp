/*
 * Holds the fixed tables of setup sections and entries, and the lookups over them. Sections are
 * kept in processing order, with whether the initialization formula must hold them and whether the
 * run options window uses them. Each entry gives its key's section, message id and flags, and how
 * its stored value reads. Every lookup scans a table from the start and compares names without
 * case. Group sections match by their "Group n" form, since the single "All Groups" row stands for
 * all of them.
 */
#include "setuptables.h"

#include <array>

namespace qv::setup {

namespace {

// Report is the only mandatory section. All Groups comes fifth in processing order, after Run
// Options, even though its id is 128.
constexpr std::array<SectionDef, 9> kSections{{
    {"Report", ReportSection, true, false},
    {"Date Selection", DateSelectionSection, false, false},
    {"Headers", HeadersSection, false, false},
    {"Run Options", RunOptionsSection, false, true},
    {"All Groups", AllGroupsSection, false, false},
    {"Record Restrictions", RecordRestrictionsSection, false, true},
    {"Initialization Code", InitializationCodeSection, false, true},
    {"Database Setup", DatabaseSetupSection, false, true},
    {"Parameter Setup", ParameterSetupSection, false, true},
}};

using V = StoredValue;
// Short aliases keep each row of the entry table on one line; each stands for the section id it is
// set to here.
constexpr SectionId R = ReportSection, D = DateSelectionSection, H = HeadersSection, G = AllGroupsSection,
                    O = RunOptionsSection;

// Rows are in the order each section's entries are visited, not in id order: SelectReportDates has
// id 0 yet is the eleventh row. Every init-only row has the value None, and SortListFormula is
// settable but not stored.
constexpr std::array<EntryDef, 55> kEntries{{
    {"TotalTables", R, 1, false, true, false, false, V::Number},
    {"TotalParams", R, 2, false, true, false, false, V::Number},
    {"TotalGroups", R, 5, false, true, false, false, V::Number},
    {"TotalGraphs", R, 8, false, true, false, false, V::Number},
    {"ActiveParams", R, 3, false, true, false, false, V::Number},
    {"ActiveGroups", R, 6, false, true, false, false, V::Number},
    {"ActiveGraphs", R, 9, false, true, false, false, V::Number},
    {"TotalSections", R, 10, false, true, false, false, V::Number},
    {"GroupAccessList", R, 4, true, true, false, false, V::CommaList},
    {"GraphAccessList", R, 7, true, true, false, false, V::CommaList},
    {"SelectReportDates", R, 0, true, true, false, false, V::Boolean},
    {"SectionCodes", R, 11, false, true, false, false, V::CommaList},
    {"UseSavedData", R, 12, true, true, false, false, V::Boolean},
    {"UseSavedDataLock", R, 15, false, true, false, false, V::Boolean},
    {"UseSavedRecordSelection", R, 13, true, true, false, false, V::Boolean},
    {"UseSavedRecordSelLock", R, 16, false, true, false, false, V::Boolean},
    {"UseSavedGroupSelection", R, 14, true, true, false, false, V::Boolean},
    {"UseSavedGroupSelLock", R, 17, false, true, false, false, V::Boolean},
    {"SetupFormulaName", R, 18, true, true, false, false, V::Text},
    {"SelectListAlias", R, 19, true, true, false, false, V::Text},
    {"SortDetail", R, 20, false, true, false, false, V::Boolean},
    {"DetailSortFormula", R, 21, true, true, true, false, V::None},
    {"DetailSortFields", R, 22, false, true, false, false, V::List},
    {"DetailSortNames", R, 23, false, true, false, false, V::List},
    {"HasIniFormuula", R, 24, false, true, false, false, V::Boolean},
    {"MacroListFormula", R, 43, true, true, false, false, V::List},
    {"FromName", D, 25, true, true, false, false, V::Text},
    {"ToName", D, 26, true, true, false, false, V::Text},
    {"AsAtName", D, 27, true, true, false, false, V::Text},
    {"DateListFormula", D, 29, true, true, true, false, V::None},
    {"UseRecordSelect", D, 30, false, true, false, false, V::Boolean},
    {"RestrictFormula", D, 28, true, true, false, false, V::Text},
    {"DateListFields", D, 31, false, true, false, false, V::List},
    {"DateListNames", D, 32, false, true, false, false, V::List},
    {"Header1", H, 33, true, true, true, false, V::None},
    {"Header2", H, 34, true, true, true, false, V::None},
    {"Header3", H, 35, true, true, true, false, V::None},
    {"Header4", H, 36, true, true, true, false, V::None},
    {"Header5", H, 37, true, true, true, false, V::None},
    {"Header6", H, 38, true, true, true, false, V::None},
    {"Header7", H, 39, true, true, true, false, V::None},
    {"Header8", H, 40, true, true, true, false, V::None},
    {"Header9", H, 41, true, true, true, false, V::None},
    {"HeaderInfo", H, 42, false, true, false, false, V::List},
    {"Name", G, 50, true, true, false, false, V::Text},
    {"GroupNameFormula", G, 57, true, true, false, false, V::Text},
    {"ByListFormula", G, 51, true, true, false, false, V::Text},
    {"SortListFormula", G, 54, true, false, false, false, V::None},
    {"ByListFields", G, 52, false, true, false, false, V::List},
    {"ByListNames", G, 53, false, true, false, false, V::List},
    {"ByListNameFormulas", G, 58, false, true, false, false, V::List},
    {"SortListFields", G, 55, false, true, false, false, V::List},
    {"SortListNames", G, 56, false, true, false, false, V::List},
    {"VisibilityNames", O, 44, true, true, false, true, V::List},
    {"VisibilityFlags", O, 45, true, true, false, true, V::List},
}};

// Compares a view with a table string without case. The table strings are plain ASCII, so reading
// them as Latin-1 matches them.
bool foldedEquals(QStringView a, const char *b)
{
    return a.compare(QLatin1StringView(b), Qt::CaseInsensitive) == 0;
}

} // namespace

std::span<const SectionDef> sections()
{
    return kSections;
}

// Answers the first row with the id, or nullptr for any id not in the table. AllGroupsSection
// (128) is a row, so it is found.
const SectionDef *sectionById(int id)
{
    for (const SectionDef &s : kSections)
        if (s.id == id)
            return &s;
    return nullptr;
}

std::span<const EntryDef> entries()
{
    return kEntries;
}

// Answers the first row of that section whose key matches without case, or nullptr. A key that
// belongs only to another section also gives nullptr.
const EntryDef *entry(SectionId section, QStringView key)
{
    for (const EntryDef &e : kEntries)
        if (e.section == section && foldedEquals(key, e.key))
            return &e;
    return nullptr;
}

// Example: 0 gives "Group 1" and 9 gives "Group 10".
QString groupSectionName(int groupNo)
{
    return QStringLiteral("Group ") + QString::number(groupNo + 1);
}

// Only the character after "Group " is checked. "Group 10" and "group 1x" pass, while "Group 0"
// fails, and so does "Group " with nothing after it, because of the size check.
bool isGroupSectionName(QStringView name)
{
    return name.size() > 6 && name.first(6).compare(u"Group ", Qt::CaseInsensitive) == 0 && name[6] >= u'1'
           && name[6] <= u'9';
}

// "All Groups" is skipped in the table check, so it counts as a formula section like any unlisted
// name. Example: "Sort" answers true and "headers" answers false.
bool isFormulaSectionName(QStringView name)
{
    if (isGroupSectionName(name))
        return false;
    for (const SectionDef &s : kSections)
        if (s.id != AllGroupsSection && foldedEquals(name, s.name))
            return false;
    return true;
}

} // namespace qv::setup

// The initialization rules of [Report], [Date Selection], [Headers] and the
// group sections: each settable entry is logged with its value, judged, and
// turned into the engine's members, in the order of the entry table.

#include "engine/inifile.h"
#include "engine/setuprules.h"
#include "engine/setuptables.h"
#include "engine/tcrwengine.h"

#include <algorithm>
#include <limits>

namespace qv::setup {

using namespace Qt::Literals::StringLiterals;

namespace {

QString sectionName(SectionId id)
{
    return QString::fromLatin1(sectionById(id)->name);
}

//! Runs \a rule for every settable entry of \a section in table order.
template<typename Rule>
void forSettable(SectionId section, Rule rule)
{
    // Walks the whole entry table on every call, so the rule sees one section's settable entries
    // in table order and never sees the unsettable ones.
    for (const EntryDef &def : entries())
        if (def.section == section && def.settable)
            rule(def);
}

bool isKey(const EntryDef &def, const char *key)
{
    return qstrcmp(def.key, key) == 0;
}

//! "{@name}" without its braces: "@name".
QString withoutBraces(const QString &reference)
{
    // Drops the first and last characters without checking that they are braces; a value shorter
    // than two characters gives an empty string.
    return reference.mid(1, reference.size() - 2);
}

//! The access-list rule of GroupAccessList and GraphAccessList: the 0-based
//! numbers the author's \a value makes accessible, out of \a total.
std::vector<int> accessList(TcrwEngine &engine, const QString &value, const QString &kind, int total)
{
    std::vector<int> numbers;
    // An absent or empty entry is logged as not found and leaves the list empty.
    if (value.isEmpty()) {
        engine.log(TcrwEngine::LogNotFound, u"\tno "_s + kind + u"s will be accessible"_s);
        return numbers;
    }
    // "None" also gives an empty list, but without a log line; the comparison ignores case.
    if (value.compare(u"None"_s, Qt::CaseInsensitive) == 0)
        return numbers;
    if (value.compare(u"All"_s, Qt::CaseInsensitive) == 0) {
        // With "All" and a total of 3, the list is 0, 1, 2.
        for (int n = 0; n < total; ++n)
            numbers.push_back(n);
        return numbers;
    }
    qsizetype start = 0;
    while (start < value.size()) {
        qsizetype end = start;
        // Pieces end at a blank or a comma, so "group1, group3" yields "group1", an empty piece
        // between the comma and the blank, and "group3".
        while (end < value.size() && value[end] != u' ' && value[end] != u',')
            ++end;
        const QStringView piece = QStringView(value).sliced(start, end - start);
        // Skips the separator; after the last piece, start passes the end and the loop stops.
        start = end + 1;
        // Empty pieces, from doubled separators or a trailing comma, are skipped silently.
        if (piece.isEmpty())
            continue;
        // The warnings show the piece as the author wrote it ("groupx", not "group0").
        const qint64 number = readNumber(piece) - 1;
        if (number < 0 || number >= total) {
            engine.log(TcrwEngine::LogWarning, u'\t' + kind + piece.toString() + u" does not exist"_s);
        } else if (std::find(numbers.begin(), numbers.end(), int(number)) != numbers.end()) {
            engine.log(TcrwEngine::LogWarning, u'\t' + kind + piece.toString() + u" is duplicated"_s);
        } else {
            numbers.push_back(int(number));
        }
    }
    return numbers;
}

void groupAccess(TcrwEngine &engine, const QString &value)
{
    const std::vector<int> numbers = accessList(engine, value, u"group"_s, engine.TotalGroups);
    // ActiveGroups becomes the count of accepted numbers. The vector only grows, so elements past
    // that count keep whatever they held before.
    engine.ActiveGroups = int(numbers.size());
    if (engine.groups.size() < numbers.size())
        engine.groups.resize(numbers.size());
    // Position i holds the i-th accessible group in the author's order, not in group-number order.
    for (size_t i = 0; i < numbers.size(); ++i)
        engine.groups[i].groupNo = numbers[i];
    try {
        // Runs only after the group numbers are in place; an engine failure is logged rather than
        // thrown, so the remaining [Report] entries are still judged.
        engine.readGroupOptions();
    } catch (const TcrwException &error) {
        engine.logEngineError(error);
    }
}

void graphAccess(TcrwEngine &engine, const QString &value)
{
    const std::vector<int> numbers = accessList(engine, value, u"graph"_s, engine.TotalGraphs);
    // The same scheme as the group list, applied to the graphs and readGraphInfo.
    engine.ActiveGraphs = int(numbers.size());
    if (engine.graphs.size() < numbers.size())
        engine.graphs.resize(numbers.size());
    for (size_t i = 0; i < numbers.size(); ++i)
        engine.graphs[i].graphNo = numbers[i];
    try {
        engine.readGraphInfo();
    } catch (const TcrwException &error) {
        engine.logEngineError(error);
    }
}

enum class SavedKind { Data, RecordSelection, GroupSelection };

//! Whether the report leaves nothing for the option of \a kind to use: no
//! saved data, or a selection formula that cannot be fetched, is empty or
//! does not check.
bool nothingSaved(TcrwEngine &engine, SavedKind kind)
{
    if (kind == SavedKind::Data) {
        // For saved data, a failing engine query counts as nothing saved, after the error is
        // logged.
        try {
            return !engine.PEHasSavedData();
        } catch (const TcrwException &error) {
            engine.logEngineError(error);
            return true;
        }
    }
    const bool record = kind == SavedKind::RecordSelection;
    try {
        const QString formula = record ? engine.PEGetSelectionFormula() : engine.PEGetGroupSelectionFormula();
        // A selection formula made only of whitespace counts as nothing saved.
        if (formula.trimmed().isEmpty())
            return true;
        // A formula that fails its check counts as nothing saved as well.
        return !(record ? engine.PECheckSelectionFormula() : engine.PECheckGroupSelectionFormula());
    } catch (const TcrwException &) {
        // A selection formula that cannot be fetched is one the option cannot use.
        return true;
    }
}

//! The saved-data rule of UseSavedData, UseSavedRecordSelection and
//! UseSavedGroupSelection: "Always" on and locked, "Never" off and locked,
//! "Optional" off and free; forced off and locked when there is nothing saved.
void savedOption(TcrwEngine &engine, const QString &value, SavedKind kind, bool &member, bool &lock)
{
    // An empty value is logged and leaves both the option and its lock as they were.
    if (value.isEmpty()) {
        engine.log(TcrwEngine::LogNotFound, kind == SavedKind::Data ? u"\tstored data will be discarded"_s
                                                                   : u"\texisting selection code will not be used"_s);
        return;
    }
    const bool always = value.compare(u"Always"_s, Qt::CaseInsensitive) == 0;
    const bool never = value.compare(u"Never"_s, Qt::CaseInsensitive) == 0;
    const bool optional = value.compare(u"Optional"_s, Qt::CaseInsensitive) == 0;
    // Any other word is an error and also leaves both flags untouched.
    if (!always && !never && !optional) {
        engine.log(TcrwEngine::LogError, u"\tmust be one of 'Optional', 'Always' or 'Never'"_s);
        return;
    }
    // "Never" comes out off and locked whatever the report holds: nothing to ask.
    const bool forcedOff = !never && nothingSaved(engine, kind);
    if (forcedOff)
        engine.log(TcrwEngine::LogPlain,
                   kind == SavedKind::Data ? u"\tDisabling as no saved data"_s
                                           : u"\tDisabling as selection code is empty or has errors"_s,
                   TcrwEngine::LogColour::blue);
    // Results: Always with something saved gives on and locked; Always or Optional with nothing
    // saved gives off and locked; Optional otherwise gives off and free; Never always gives off
    // and locked.
    member = always && !forcedOff;
    lock = forcedOff || !optional;
}

//! "\tProcessing " and the reference without its first character.
void logProcessing(TcrwEngine &engine, const QString &reference)
{
    engine.log(TcrwEngine::LogPlain, u"\tProcessing "_s + reference.mid(1), TcrwEngine::LogColour::black);
}

} // namespace

void initReport(TcrwEngine &engine)
{
    const QString section = sectionName(ReportSection);
    engine.SelectListAlias = u"<none>"_s;
    forSettable(ReportSection, [&](const EntryDef &def) {
        const QString key = QString::fromLatin1(def.key);
        const QString value = engine.logValue(section, key, wholeValue);
        if (isKey(def, "GroupAccessList")) {
            groupAccess(engine, value);
        } else if (isKey(def, "GraphAccessList")) {
            graphAccess(engine, value);
        } else if (isKey(def, "SelectReportDates")) {
            engine.SelectReportDates = engine.parseFlag(value, u"date selection"_s, false);
        } else if (isKey(def, "UseSavedData")) {
            savedOption(engine, value, SavedKind::Data, engine.UseSavedData, engine.UseSavedDataLock);
        } else if (isKey(def, "UseSavedRecordSelection")) {
            savedOption(engine, value, SavedKind::RecordSelection, engine.UseSavedRecordSelection,
                        engine.UseSavedRecordSelLock);
        } else if (isKey(def, "UseSavedGroupSelection")) {
            savedOption(engine, value, SavedKind::GroupSelection, engine.UseSavedGroupSelection,
                        engine.UseSavedGroupSelLock);
        } else if (isKey(def, "SetupFormulaName")) {
            if (value.isEmpty()) {
                engine.log(TcrwEngine::LogNotFound, u"\tvariables will not be written to the report"_s);
                engine.SetupFormulaName = u"<none>"_s;
            } else if (engine.resolveRef(value, u"must be present"_s,
                                         TcrwEngine::RefMandatory | TcrwEngine::RefFormulaOnly)) {
                engine.log(TcrwEngine::LogPlain, u"\tOk"_s, TcrwEngine::LogColour::blue);
                engine.SetupFormulaName = value;
            }
        } else if (isKey(def, "SelectListAlias")) {
            if (value.isEmpty()) {
                engine.log(TcrwEngine::LogNotFound, u"\tselection list is disabled"_s);
            } else {
                engine.log(TcrwEngine::LogPlain, u"\tOk"_s, TcrwEngine::LogColour::blue);
                engine.SelectListAlias = value;
            }
        } else if (isKey(def, "DetailSortFormula")) {
            // SortDetail records whether the reference resolved, and the sort lists are parsed
            // only when it did.
            engine.SortDetail = engine.resolveRef(value, u"Detail sorting is disabled"_s, 0);
            if (engine.SortDetail) {
                logProcessing(engine, value);
                // The list text is read from engine.scratch after a successful resolveRef, and a
                // copy is handed to parseList.
                const QString text = engine.scratch;
                engine.parseList(text, engine.DetailSortFields, engine.DetailSortNames, false);
                QString first, second;
                // Only the first half of each split name is kept as DetailSortNames; the second
                // half is discarded.
                TcrwEngine::splitNames(engine.DetailSortNames, first, second, true);
                engine.DetailSortNames = first;
            }
        } else if (isKey(def, "MacroListFormula")) {
            if (engine.resolveRef(value, QString(), 0)) {
                logProcessing(engine, value);
                const QString text = engine.scratch;
                QString names;
                // The names parseList produces are discarded; only the field list is stored.
                engine.parseList(text, engine.MacroListFormula, names, false);
            } else {
                // An unresolved or absent reference clears any macro list left from before.
                engine.MacroListFormula.clear();
            }
        }
    });
}

void initDateSelection(TcrwEngine &engine)
{
    const QString section = sectionName(DateSelectionSection);
    // Defaults are set before the loop so that an empty name entry can log the name it falls back
    // to.
    engine.FromName = u"From"_s;
    engine.ToName = u"To"_s;
    engine.AsAtName = u"As At"_s;
    // Cleared first, so lists from an earlier run do not survive when date selection is off or its
    // formulas fail to resolve.
    engine.DateListFields.clear();
    engine.DateListNames.clear();
    engine.RestrictFormula.clear();
    forSettable(DateSelectionSection, [&](const EntryDef &def) {
        const QString key = QString::fromLatin1(def.key);
        const QString value = engine.logValue(section, key, wholeValue);
        QString *name = isKey(def, "FromName") ? &engine.FromName
                        : isKey(def, "ToName") ? &engine.ToName
                        : isKey(def, "AsAtName") ? &engine.AsAtName
                                                 : nullptr;
        // The three names are judged whether or not date selection is on, and return early so no
        // other branch sees them.
        if (name) {
            if (value.isEmpty()) {
                engine.log(TcrwEngine::LogNotFound, u"\twill use '"_s + *name + u'\'');
            } else {
                *name = value;
                engine.log(TcrwEngine::LogFound, u"\t(='"_s + value + u"')"_s);
            }
            return;
        }
        // With date selection off, the other entries are still logged by logValue but are not
        // judged.
        if (!engine.SelectReportDates)
            return;
        if (isKey(def, "DateListFormula")) {
            if (engine.resolveRef(value, u"must be present when Date Selection activated"_s,
                                  TcrwEngine::RefMandatory)) {
                logProcessing(engine, value);
                const QString text = engine.scratch;
                engine.parseList(text, engine.DateListFields, engine.DateListNames, false);
            }
        } else if (isKey(def, "RestrictFormula")) {
            // Set first and cleared only when the restrict formula resolves, so any failure falls
            // back to record selection.
            engine.UseRecordSelect = true;
            if (engine.resolveRef(value, u"dates will be selected via 'Record Selection'"_s,
                                  TcrwEngine::RefFormulaOnly)) {
                engine.log(TcrwEngine::LogPlain, u"\tOk"_s, TcrwEngine::LogColour::blue);
                engine.UseRecordSelect = false;
                // Stored without its braces: "{@range}" is kept as "@range".
                engine.RestrictFormula = withoutBraces(value);
            }
        }
    });
}

void initHeaders(TcrwEngine &engine)
{
    const QString section = sectionName(HeadersSection);
    engine.HeaderInfo.clear();
    int number = 0;
    forSettable(HeadersSection, [&](const EntryDef &def) {
        const QString key = QString::fromLatin1(def.key);
        const QString value = engine.logValue(section, key, wholeValue);
        // Every settable header entry is counted, even an empty one, so each item carries the
        // entry's 1-based position in the table.
        ++number;
        if (number > 1)
            engine.HeaderInfo += listSeparator;
        // For three entries where only the second, "{@h2}", resolves, HeaderInfo becomes "1",
        // separator, "2,{@h2}", separator, "3".
        engine.HeaderInfo += QString::number(number);
        // An empty value is never passed to resolveRef, so it adds no log line and no formula.
        if (!value.isEmpty() && engine.resolveRef(value, QString(), TcrwEngine::RefFormulaOnly)) {
            engine.log(TcrwEngine::LogPlain, u"\tOk"_s, TcrwEngine::LogColour::blue);
            engine.HeaderInfo += u',' + value;
        }
    });
}

void initGroups(TcrwEngine &engine)
{
    // Bounded by the vector's size, so an ActiveGroups larger than the vector never indexes past
    // its end.
    const int active = std::min<int>(engine.ActiveGroups, int(engine.groups.size()));
    for (int g = 0; g < active; ++g) {
        groupInfoT &group = engine.groups[size_t(g)];
        const QString section = groupSectionName(group.groupNo);
        engine.log(TcrwEngine::LogPlain, u"Processing "_s + section, TcrwEngine::LogColour::black);
        // Without a setup document or without the group's section, the group is skipped with an
        // error and keeps its earlier values.
        if (!engine.setupDoc || !engine.setupDoc->findSection(section)) {
            engine.log(TcrwEngine::LogError, u"\t'["_s + section + u"]' not found"_s);
            continue;
        }
        forSettable(AllGroupsSection, [&](const EntryDef &def) {
            const QString key = QString::fromLatin1(def.key);
            const QString value = engine.logValue(section, key, wholeValue);
            if (isKey(def, "Name")) {
                if (value.isEmpty()) {
                    // An empty name falls back to the section name itself.
                    group.Name = section;
                    engine.log(TcrwEngine::LogNotFound, u"\twill use '"_s + group.Name + u'\'');
                } else {
                    group.Name = value;
                    engine.log(TcrwEngine::LogFound, u"\t(='"_s + value + u"')"_s);
                }
            } else if (isKey(def, "GroupNameFormula")) {
                if (value.isEmpty()) {
                    engine.log(TcrwEngine::LogNotFound, u"\tnaming disabled"_s);
                } else if (engine.resolveRef(value, QString(), TcrwEngine::RefFormulaOnly)) {
                    group.GroupNameFormula = value;
                    engine.log(TcrwEngine::LogFound, u"\t(='"_s + value + u"')"_s);
                }
            } else if (isKey(def, "ByListFormula")) {
                if (engine.resolveRef(value, u"must be present as group is active"_s,
                                      TcrwEngine::RefMandatory | TcrwEngine::RefGroupContext, &group)) {
                    logProcessing(engine, value);
                    const QString text = engine.scratch;
                    engine.parseList(text, group.ByListFields, group.ByListNames, false);
                    QString names, nameFormulas;
                    // Unlike the detail sort names, both halves are kept: the plain names and
                    // their name formulas.
                    TcrwEngine::splitNames(group.ByListNames, names, nameFormulas, false);
                    group.ByListNames = names;
                    group.ByListNameFormulas = nameFormulas;
                }
            } else if (isKey(def, "SortListFormula")) {
                if (engine.resolveRef(value, QString(), 0)) {
                    logProcessing(engine, value);
                    const QString text = engine.scratch;
                    engine.parseList(text, group.SortListFields, group.SortListNames, true);
                }
            }
        });
    }
}

} // namespace qv::setup

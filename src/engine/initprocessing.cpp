/*
 * Drives a report's setup processing. processInit checks that the setup document has its mandatory
 * sections, sizes the engine's arrays from the print engine, and copies carried-over sections from
 * an old configuration; it then runs each section's init rule and, only if none cleared engine.ok,
 * each section's write rule. loadStoredSetup points setupDoc at the run document or the report's
 * configuration and runs the read rules instead. The section rules move values between setupDoc
 * and the engine's or a group's members through writeEntries and readEntries, both guided by the
 * entry table and memberOf. extractFormulaSections separately gathers the raw lines of the
 * formula's non-setup sections.
 */
#include "initprocessing.h"

#include "engine/reportrecord.h"
#include "engine/setuprules.h"
#include "engine/setuptables.h"
#include "engine/tcrwengine.h"

#include <QHash>

#include <algorithm>
#include <climits>

namespace qv {

using namespace Qt::Literals::StringLiterals;

namespace {

//! Runs one section's rule; a print engine failure the rule let through
//! becomes an error line and processing goes on with the next section.
void runRule(TcrwEngine &engine, void (*rule)(TcrwEngine &))
{
    // Only TcrwException is caught here; any other exception leaves processInit or
    // loadStoredSetup, and the remaining sections are not run.
    try {
        rule(engine);
    } catch (const TcrwException &error) {
        engine.logEngineError(error);
    }
}

void logUnknownSection(TcrwEngine &engine, int id)
{
    // The leading CR LF puts the message on a line of its own in the log.
    engine.log(TcrwEngine::LogError, u"\r\nUnknown section id ("_s + QString::number(id) + u')');
}

//! Where an entry's value lives in the engine (or in a group): one of the
//! three, or none for an entry with a stored form of its own.
struct Member
{
    // memberOf sets at most one of the three; all null means the entry's text is produced or
    // consumed by its section's own code or callbacks.
    bool *flag = nullptr;
    int *number = nullptr;
    QString *text = nullptr;
};

//! The one map from the entry table to the engine's members, by entry id.
Member memberOf(TcrwEngine &e, groupInfoT *g, const setup::EntryDef &def)
{
    // Entries of the groups section belong to one group, so they resolve only when a group is
    // given; with a null group every such id maps to nothing.
    if (def.section == setup::AllGroupsSection) {
        if (!g)
            return {};
        switch (def.id) {
        case 50: return {.text = &g->Name};
        case 57: return {.text = &g->GroupNameFormula};
        case 51: return {.text = &g->ByListFormula};
        case 52: return {.text = &g->ByListFields};
        case 53: return {.text = &g->ByListNames};
        case 58: return {.text = &g->ByListNameFormulas};
        case 55: return {.text = &g->SortListFields};
        case 56: return {.text = &g->SortListNames};
        default: return {};
        }
    }
    // Every other id maps to a member of the engine itself, whichever section the entry table puts
    // it in.
    switch (def.id) {
    case 1: return {.number = &e.TotalTables};
    case 2: return {.number = &e.TotalParams};
    case 5: return {.number = &e.TotalGroups};
    case 8: return {.number = &e.TotalGraphs};
    case 3: return {.number = &e.ActiveParams};
    case 6: return {.number = &e.ActiveGroups};
    case 9: return {.number = &e.ActiveGraphs};
    case 10: return {.number = &e.TotalSections};
    case 0: return {.flag = &e.SelectReportDates};
    case 12: return {.flag = &e.UseSavedData};
    case 15: return {.flag = &e.UseSavedDataLock};
    case 13: return {.flag = &e.UseSavedRecordSelection};
    case 16: return {.flag = &e.UseSavedRecordSelLock};
    case 14: return {.flag = &e.UseSavedGroupSelection};
    case 17: return {.flag = &e.UseSavedGroupSelLock};
    case 18: return {.text = &e.SetupFormulaName};
    case 19: return {.text = &e.SelectListAlias};
    case 20: return {.flag = &e.SortDetail};
    case 22: return {.text = &e.DetailSortFields};
    case 23: return {.text = &e.DetailSortNames};
    case 24: return {.flag = &e.hasIniFormula};
    case 43: return {.text = &e.MacroListFormula};
    case 25: return {.text = &e.FromName};
    case 26: return {.text = &e.ToName};
    case 27: return {.text = &e.AsAtName};
    case 30: return {.flag = &e.UseRecordSelect};
    case 28: return {.text = &e.RestrictFormula};
    case 31: return {.text = &e.DateListFields};
    case 32: return {.text = &e.DateListNames};
    case 42: return {.text = &e.HeaderInfo};
    default: return {}; // the access lists, SectionCodes and the run options' lists
    }
}

//! A number read as atol reads it: leading blanks, a sign, then digits up to
//! the first other character; 0 when there are none.
long atolOf(QStringView text)
{
    // Trace: " -12x" skips the blank, takes "-", reads 1 then 2, stops at "x" and returns -12;
    // "abc" returns 0.
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    bool negative = false;
    // Only one sign is taken, so "--5" stops at the second "-" and reads 0.
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    long value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        const int digit = text[i].unicode() - u'0';
        // This tests whether value * 10 + digit would pass LONG_MAX before computing it, so the
        // multiplication never overflows.
        if (value > (LONG_MAX - digit) / 10)
            return negative ? LONG_MIN : LONG_MAX; // as strtol does beyond a long
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

} // namespace

namespace setup {

const SectionRules *sectionRules(int id)
{
    // A linear search over a table of fixed size; an id missing from it yields nullptr, which the
    // callers log as an unknown section.
    static const struct
    {
        int id;
        SectionRules rules;
    } kRules[] = {
        {ReportSection, {initReport, writeReport, readReport}},
        {DateSelectionSection, {initDateSelection, writeDateSelection, readDateSelection}},
        {HeadersSection, {initHeaders, writeHeaders, readHeaders}},
        {RunOptionsSection, {initRunOptions, writeRunOptions, readRunOptions}},
        {AllGroupsSection, {initGroups, writeGroups, readGroups}},
        {RecordRestrictionsSection, {initRestrictions, writeRestrictions, readRestrictions}},
        {InitializationCodeSection, {initInitCode, writeInitCode, readInitCode}},
        {DatabaseSetupSection, {initDatabaseSetup, writeDatabaseSetup, readDatabaseSetup}},
        {ParameterSetupSection, {initParameterSetup, writeParameterSetup, readParameterSetup}},
    };
    for (const auto &r : kRules)
        if (r.id == id)
            return &r.rules;
    return nullptr;
}

bool isCarriedOverSection(QStringView name)
{
    // "Defaults" may stand anywhere in the name, so "GroupDefaults" is carried over while
    // "groupdefaults" is not, unless it names a run-time section.
    if (name.contains(u"Defaults", Qt::CaseSensitive))
        return true;
    for (const SectionDef &s : sections())
        if (s.runTime && name.compare(QLatin1StringView(s.name), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

long readNumber(QStringView text)
{
    // Saturated at the bounds of an int, which every stored number goes
    // into: 99999999999 is a huge count, never one wrapped round to a small one.
    return std::clamp(atolOf(text), long(INT_MIN), long(INT_MAX));
}

void writeEntries(TcrwEngine &engine, int sectionId, const QString &sectionName, const groupInfoT *group,
                  const std::function<std::optional<QString>(const EntryDef &)> &value)
{
    // The section is added first because setValue does nothing when the document has no section of
    // that name; the section therefore exists even when every entry is deleted.
    iniFile &doc = *engine.setupDoc;
    doc.addSection(sectionName);
    for (const EntryDef &def : entries()) {
        if (def.section != sectionId || !def.stored)
            continue;
        // Text left empty makes the setValue below delete the key, which is how initOnly entries
        // leave the stored setup.
        QString text;
        // Precedence: initOnly first, then a value the caller's callback supplies, then the engine
        // or group member.
        if (def.initOnly) {
            // removed: used by initialization only
        } else if (std::optional<QString> own = value ? value(def) : std::nullopt) {
            text = *own;
        } else {
            // memberOf takes a non-const group, but here the member is only read.
            const Member m = memberOf(engine, const_cast<groupInfoT *>(group), def);
            // A false flag writes "0", which is not empty and so stays stored; an empty text
            // member is deleted from the document instead.
            if (m.flag)
                text = *m.flag ? u"1"_s : u"0"_s;
            else if (m.number)
                text = QString::number(*m.number);
            else if (m.text)
                text = *m.text;
            else
                continue; // a stored form its section's writer gives, or none
        }
        // An empty text becomes no value, so setValue removes the key, and a later readEntries
        // finds it missing unless allowMissing accepts that.
        doc.setValue(sectionName, QString::fromLatin1(def.key),
                     text.isEmpty() ? std::nullopt : std::optional<QString>(text));
    }
}

void readEntries(TcrwEngine &engine, int sectionId, const QString &sectionName, groupInfoT *group, int capacity,
                 const std::function<bool(const EntryDef &)> &allowMissing,
                 const std::function<bool(const EntryDef &, const QString &)> &take)
{
    // This uses the same filter as writeEntries, and also skips initOnly entries, since those
    // never reach the stored setup.
    for (const EntryDef &def : entries()) {
        if (def.section != sectionId || !def.stored || def.initOnly)
            continue;
        const QString value = engine.logValue(sectionName, QString::fromLatin1(def.key), capacity);
        // An empty value counts as missing: it logs an error naming the entry id, and the entry is
        // skipped unless allowMissing says it may be absent.
        if (value.isEmpty() && !(allowMissing && allowMissing(def))) {
            engine.log(TcrwEngine::LogError, u"\r\nUnknown ["_s + sectionName + u"] section entry identifier [#="_s
                                                 + QString::number(def.id) + u']');
            continue;
        }
        // take sees the value first; returning true means it has used the value, and the member is
        // left as it was.
        if (take && take(def, value))
            continue;
        const Member m = memberOf(engine, group, def);
        // A flag is true only for exactly "1", so "01" or "true" read false; a number is clamped
        // by readNumber to the int range, so the cast cannot wrap.
        if (m.flag)
            *m.flag = value == u"1";
        else if (m.number)
            *m.number = int(readNumber(value));
        else if (m.text)
            *m.text = value;
    }
}

} // namespace setup

std::optional<iniFile> IniProcessing::formulaSections(QStringView text)
{
    return extractFormulaSections(text);
}

bool IniProcessing::processInit(TcrwEngine &engine)
{
    // Starts as true; rules and logged errors may clear it, and the result is its final state.
    engine.ok = true;
    engine.createLog(EngineLogSettings{u"Checking: '"_s + engine.reportPath, u"Progress.log"_s, u"iniProcessing"_s,
                                       81800});
    engine.log(TcrwEngine::LogPlain, QString(), TcrwEngine::LogColour::black, true, 8, 0, 0, true);
    engine.log(TcrwEngine::LogPlain,
               engine.hasIniFormula ? u"Processing {@Quorvel Ini}"_s : u"{@Quorvel Ini} MISSING - Using Defaults"_s,
               TcrwEngine::LogColour::navy, true, 4, 0, 1);

    engine.log(TcrwEngine::LogPlain, u"Checking for presence of mandatory sections"_s, TcrwEngine::LogColour::maroon);
    // Every mandatory section is checked and logged before the decision, so all missing ones are
    // reported, not just the first.
    bool mandatoryPresent = true;
    for (const setup::SectionDef &s : setup::sections()) {
        if (!s.mandatory)
            continue;
        const QString name = QString::fromLatin1(s.name);
        if (engine.setupDoc->findSection(name)) {
            engine.log(TcrwEngine::LogFound, u"\t'["_s + name + u"]'"_s);
        } else {
            engine.log(TcrwEngine::LogError, u"\t'["_s + name + u"]' not found"_s);
            mandatoryPresent = false;
        }
    }

    if (mandatoryPresent) {
        // TotalGraphs is zeroed because scanSections adds each section's graph count to it, so it
        // must run before graphs is sized below.
        engine.TotalGroups = engine.PEGetNGroups();
        engine.TotalSections = engine.PEGetNSections();
        engine.TotalTables = engine.PEGetNTables();
        engine.TotalParams = engine.PEGetNParameterFields();
        engine.TotalGraphs = 0;
        // Counts the print engine reports as negative are sized as 0.
        engine.sections.resize(size_t(std::max(engine.TotalSections, 0)));
        engine.tables.resize(size_t(std::max(engine.TotalTables, 0)));
        engine.scanSections();
        engine.groups.assign(size_t(std::max(engine.TotalGroups, 0)), groupInfoT{});
        engine.graphs.assign(size_t(std::max(engine.TotalGraphs, 0)), graphInfoT{});
        engine.params.assign(size_t(std::max(engine.TotalParams, 0)), paramInfoT{});

        // Carried-over sections are copied before the init rules run, so those rules find them.
        // sectionAt counts from 1 and returns null past the last section, which ends the loop.
        if (engine.oldConfig) {
            for (int n = 1; const iniSection *section = engine.oldConfig->sectionAt(n); ++n)
                if (setup::isCarriedOverSection(section->name()))
                    engine.setupDoc->copySection(section);
        }

        // Init rules run in section table order; a section without rules is logged and skipped.
        for (const setup::SectionDef &s : setup::sections()) {
            engine.log(TcrwEngine::LogPlain, u'[' + QString::fromLatin1(s.name) + u']', TcrwEngine::LogColour::maroon, true, 2, 1);
            if (const setup::SectionRules *rules = setup::sectionRules(s.id))
                runRule(engine, rules->init);
            else
                logUnknownSection(engine, s.id);
        }

        // Write rules run only when no init rule cleared engine.ok, so a failed initialization
        // writes nothing.
        if (engine.ok) {
            engine.log(TcrwEngine::LogPlain, u"Writing out processed entries"_s, TcrwEngine::LogColour::navy, true, 4, 2, 2);
            for (const setup::SectionDef &s : setup::sections())
                if (const setup::SectionRules *rules = setup::sectionRules(s.id))
                    runRule(engine, rules->write);
        }
    }

    // The summary and the setup text are logged whether or not the mandatory sections were found.
    if (engine.ok)
        engine.log(TcrwEngine::LogPlain, u"\r\nFinished - no errors"_s, TcrwEngine::LogColour::blue);
    else
        engine.log(TcrwEngine::LogPlain, u"\r\nFinished - ERRORS found (see ABOVE)"_s, TcrwEngine::LogColour::red);
    const QString stars(59, u'*');
    engine.log(TcrwEngine::LogPlain, u"\r\n"_s + stars, TcrwEngine::LogColour::black);
    engine.log(TcrwEngine::LogPlain, stars, TcrwEngine::LogColour::black);
    engine.log(TcrwEngine::LogPlain, stars, TcrwEngine::LogColour::black);
    engine.log(TcrwEngine::LogPlain, u"\r\nInitialization Output"_s, TcrwEngine::LogColour::black);
    engine.log(TcrwEngine::LogPlain, u"\r\n\r\nReport setup text follows\r\n"_s, TcrwEngine::LogColour::blue);
    engine.log(TcrwEngine::LogPlain, engine.setupDoc->text(), TcrwEngine::LogColour::black);
    // Formula sections are logged only when the engine holds an extracted document.
    if (engine.formulaSections) {
        engine.log(TcrwEngine::LogPlain, u"\r\n\r\n\r\nFormula section(s) text follows\r\n"_s, TcrwEngine::LogColour::blue);
        engine.log(TcrwEngine::LogPlain, engine.formulaSections->text(), TcrwEngine::LogColour::black);
    }
    return engine.ok;
}

bool IniProcessing::loadStoredSetup(TcrwEngine &engine)
{
    engine.ok = true;
    // The run document is preferred to the report's own configuration; setupDoc only points into
    // whichever is chosen.
    if (engine.runDoc)
        engine.setupDoc = engine.runDoc.get();
    else if (engine.report)
        engine.setupDoc = &engine.report->configDoc();
    // With neither source available, the result is false and no read rule runs.
    if (!engine.setupDoc) {
        engine.ok = false;
        return false;
    }
    for (const setup::SectionDef &s : setup::sections()) {
        if (const setup::SectionRules *rules = setup::sectionRules(s.id))
            runRule(engine, rules->read);
        else
            logUnknownSection(engine, s.id);
    }
    return engine.ok;
}

void IniProcessing::install()
{
    // The function-local static lives for the whole program, so the pointer given to setInstance
    // stays valid.
    static IniProcessing processing;
    SetupProcessing::setInstance(&processing);
}

std::optional<iniFile> extractFormulaSections(QStringView formulaText)
{
    // The raw lines, trimmed, without comment lines; nothing is cut at "//".
    QList<QStringView> lines;
    // With start <= size, the text after the last line break is still visited. "a\r\nb" yields
    // "a", an empty piece between CR and LF, and "b"; the empty piece is dropped.
    for (qsizetype start = 0; start <= formulaText.size();) {
        qsizetype end = start;
        while (end < formulaText.size() && formulaText[end] != u'\r' && formulaText[end] != u'\n')
            ++end;
        const QStringView line = formulaText.sliced(start, end - start).trimmed();
        start = end + 1;
        // Unlike the iniFile parser, this keeps lines without "=" and any text after "//" inside a
        // line.
        if (!line.isEmpty() && !line.startsWith(u';') && !line.startsWith(u"//"))
            lines << line;
    }

    // Where each header line first stands, by its name folded: one pass, so
    // a formula of many sections is read in linear time. A later header of
    // the same name counts for nothing (QHash::emplace would keep the last).
    QHash<QString, qsizetype> headers;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!lines[i].startsWith(u'['))
            continue;
        // A line starting with "[" but lacking "]" gives close -1 and is not a header.
        const qsizetype close = lines[i].indexOf(u']');
        if (close <= 0)
            continue;
        // Names are case-folded both here and at the lookup below, so "[Totals]" matches a parsed
        // section named "TOTALS".
        const QString name = lines[i].sliced(1, close - 1).toString().toCaseFolded();
        if (!headers.contains(name))
            headers.insert(name, i);
    }

    // The parsed document only supplies which sections exist and their order; their entries come
    // from the raw lines.
    const iniFile parsed(formulaText);
    std::optional<iniFile> result;
    for (int n = 1; const iniSection *section = parsed.sectionAt(n); ++n) {
        if (!setup::isFormulaSectionName(section->name()))
            continue;
        const auto header = headers.constFind(section->name().toCaseFolded());
        if (header == headers.cend())
            continue;
        iniSection raw(section->name());
        // Reads the lines after the section's first header up to the next line starting with "[".
        // A repeated key keeps its first slot and takes the later value.
        for (qsizetype at = *header + 1; at < lines.size() && !lines[at].startsWith(u'['); ++at)
            raw.setLine(lines[at]);
        if (raw.entryCount() == 0)
            continue;
        // The result is created on first use from emptyText, which parses to an empty document, so
        // the function returns nothing when no section has lines.
        if (!result)
            result.emplace(iniFile::emptyText());
        // copySection re-applies each entry's text through setLine, so a line without "=" stays a
        // key without a value.
        result->copySection(&raw);
    }
    return result;
}

} // namespace qv

// The five data sections of a setup: view configurations ([Run Options]),
// record restrictions, initialization code items, table logon settings
// ([Database Setup]) and parameter settings ([Parameter Setup]), with their
// stored forms.
//
// Values and key lists are read whole: a long restriction, table entry or
// view list is never cut, so what a writer stores is what a reader gets back.
// The lists of restrictions, initialization code items and views keep their
// limit of TcrwEngine::maxListItems items.
//
// A stored setup is text anyone may edit: the records and flags made from its
// counts (TotalSections, TotalTables, TotalParams) stay within
// maxStoredCount, like the arrays the [Report] section makes from them.

#include "engine/inifile.h"
#include "engine/setuprules.h"
#include "engine/setuptables.h"
#include "engine/tcrwengine.h"

#include <QLocale>

#include <algorithm>
#include <limits>

namespace qv::setup {

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kRunOptions = u"Run Options"_s;
const QString kRecordRestrictions = u"Record Restrictions"_s;
const QString kInitializationCode = u"Initialization Code"_s;
const QString kDatabaseSetup = u"Database Setup"_s;
const QString kParameterSetup = u"Parameter Setup"_s;

//! \a count as a number of records a reader makes: 0 to maxStoredCount.
size_t storedRecords(int count)
{
    return size_t(std::clamp(count, 0, maxStoredCount));
}

//! The field separator of a [Parameter Setup] value.
const QString kParamSeparator = u" "_s + listSeparator;

QChar bit(bool on)
{
    return on ? u'1' : u'0';
}

//! The keys of \a section in stored order; none when the section is absent.
QStringList keysOf(const iniFile &doc, const QString &section)
{
    if (!doc.findSection(section))
        return {};
    return doc.getString(section, std::nullopt, QString(), wholeValue).split(iniFile::kKeyListSeparator, Qt::SkipEmptyParts);
}

//! \a value cut at the character 127 into at most \a count pieces (the last
//! takes the rest), each trimmed.
QStringList piecesOf(const QString &value, qsizetype count, Qt::SplitBehavior behavior)
{
    QStringList pieces = value.split(listSeparator, behavior);
    if (pieces.size() > count) {
        const QString rest = pieces.mid(count - 1).join(listSeparator);
        pieces.resize(count - 1);
        pieces << rest;
    }
    for (QString &piece : pieces)
        piece = piece.trimmed();
    return pieces;
}

//! \a text as one piece of a stored value that must stay on its line and
//! keep its pieces: a line break would end the entry (what follows becoming
//! an entry of its own) and the character 127 would cut the text into two
//! pieces, so each becomes a blank. Texts of the report (a parameter's
//! prompt, a value's description) may hold them.
QString onePiece(QString text)
{
    for (QChar &c : text) {
        if (c == u'\r' || c == u'\n' || c == listSeparator)
            c = u' ';
    }
    return text;
}

//! The section \a name removed from the setup and made anew, empty.
void remakeSection(iniFile &doc, const QString &name)
{
    doc.removeSection(name);
    doc.addSection(name);
}

// --- [Run Options]

void readViews(TcrwEngine &engine)
{
    engine.views.clear();
    const auto shownFlags = [&] {
        std::vector<bool> flags(storedRecords(engine.TotalSections), false);
        for (size_t i = 0; i < flags.size() && i < engine.sections.size(); ++i)
            flags[i] = engine.sections[i].shown;
        return flags;
    };
    const QStringList names = engine.logValue(kRunOptions, u"VisibilityNames"_s, wholeValue)
                                  .split(listSeparator, Qt::SkipEmptyParts);
    for (const QString &item : names) {
        if (int(engine.views.size()) >= TcrwEngine::maxListItems)
            break;
        engine.views.push_back(viewConfigT{item.mid(1), item[0] == u'1', shownFlags()});
    }
    const QStringList flagItems = engine.logValue(kRunOptions, u"VisibilityFlags"_s, wholeValue).split(listSeparator);
    for (qsizetype j = 0; j < flagItems.size() && j < qsizetype(engine.views.size()); ++j) {
        std::vector<bool> &flags = engine.views[size_t(j)].flags;
        const QString &item = flagItems[j];
        for (qsizetype i = 0; i < item.size() && i < qsizetype(flags.size()); ++i)
            flags[size_t(i)] = item[i] == u'1';
    }
    if (engine.views.empty())
        engine.views.push_back(viewConfigT{u"Per Report"_s, true, shownFlags()});
}

// --- [Record Restrictions] and [Initialization Code]

enum class Check { None, Selection, InitCode };

void readItems(TcrwEngine &engine, const QString &section, std::vector<restrictionItemT> &items, Check check)
{
    items.clear();
    if (!engine.setupDoc || !engine.setupDoc->findSection(section))
        return;
    const QStringList keys = keysOf(*engine.setupDoc, section);
    for (qsizetype k = 0; k < keys.size() && k < TcrwEngine::maxListItems; ++k) {
        const QString &key = keys[k];
        restrictionItemT item;
        if (key.size() >= 2 && key[1] == u',' && (key[0] == u'0' || key[0] == u'1')) {
            item.checked = key[0] == u'1';
            item.name = key.mid(2).trimmed();
        } else {
            item.checked = true;
            item.name = key.trimmed();
        }
        item.code = fromStoredLines(engine.logValue(section, key, wholeValue));
        if (check != Check::None) {
            const bool duplicate = std::any_of(items.begin(), items.end(),
                                               [&](const restrictionItemT &earlier) { return earlier.name == item.name; });
            if (duplicate) {
                engine.log(TcrwEngine::LogError, u"\t entry is already exists"_s);
                continue;
            }
            QString error;
            bool valid = false;
            try {
                if (check == Check::Selection) {
                    engine.PESetSelectionFormula(item.code);
                    valid = engine.PECheckSelectionFormula();
                    if (!valid)
                        error = engine.PEGetErrorText();
                } else {
                    valid = engine.checkCode(item.code, true, error);
                }
            } catch (const TcrwException &failure) {
                engine.logEngineError(failure);
                continue;
            }
            if (!valid) {
                engine.log(TcrwEngine::LogError, u"\t "_s + error);
                continue;
            }
        }
        items.push_back(std::move(item));
        engine.log(TcrwEngine::LogPlain, check != Check::None ? u"\tOk - condition valid"_s : u"\tOk - not checked"_s,
                   TcrwEngine::LogColour::blue);
    }
    if (keys.size() > TcrwEngine::maxListItems)
        engine.log(TcrwEngine::LogError,
                   u"\t item limit ("_s + QString::number(TcrwEngine::maxListItems) + u") reached"_s);
}

void writeItems(TcrwEngine &engine, const QString &section, const std::vector<restrictionItemT> &items)
{
    if (!engine.setupDoc)
        return;
    remakeSection(*engine.setupDoc, section);
    for (const restrictionItemT &item : items)
        engine.setupDoc->setValue(section, (item.checked ? u"1,"_s : u"0,"_s) + onePiece(item.name),
                                  toStoredLines(item.code));
}

// --- [Parameter Setup]

template<typename Enum>
Enum enumOf(long value, int last, Enum fallback)
{
    return value >= 0 && value <= last ? Enum(value) : fallback;
}

//! \a list with a single space as the description of every item that has
//! none, as the report's own values are listed: trimming the stored field
//! takes the last item's.
QString withDescriptions(const QString &list)
{
    if (list.isEmpty())
        return list;
    QStringList items = list.split(paramInfoT::itemSeparator);
    for (QString &item : items) {
        if (item.endsWith(paramInfoT::descriptionSeparator))
            item += u' ';
    }
    return items.join(paramInfoT::itemSeparator);
}

QString number(double value)
{
    return QString::number(value, 'g', 15);
}

} // namespace

void initRunOptions(TcrwEngine &engine)
{
    readViews(engine);
}

void readRunOptions(TcrwEngine &engine)
{
    readViews(engine);
}

void writeRunOptions(TcrwEngine &engine)
{
    if (!engine.setupDoc)
        return;
    QStringList names, flags;
    for (const viewConfigT &view : engine.views) {
        names << bit(view.enabled) + onePiece(view.name);
        QString item;
        for (const bool flag : view.flags)
            item += bit(flag);
        flags << item;
    }
    const QString namesText = names.join(listSeparator);
    const QString flagsText = flags.join(listSeparator);
    if (!namesText.isEmpty() || !flagsText.isEmpty())
        engine.setupDoc->addSection(kRunOptions);
    const auto put = [&](const QString &key, const QString &text) {
        engine.setupDoc->setValue(kRunOptions, key, text.isEmpty() ? std::nullopt : std::optional<QString>(text));
    };
    put(u"VisibilityNames"_s, namesText);
    put(u"VisibilityFlags"_s, flagsText);
}

void initRestrictions(TcrwEngine &engine)
{
    readItems(engine, kRecordRestrictions, engine.restrictions, Check::Selection);
}

void readRestrictions(TcrwEngine &engine)
{
    readItems(engine, kRecordRestrictions, engine.restrictions, Check::None);
}

void writeRestrictions(TcrwEngine &engine)
{
    writeItems(engine, kRecordRestrictions, engine.restrictions);
}

void initInitCode(TcrwEngine &engine)
{
    readItems(engine, kInitializationCode, engine.initCode, engine.hasIniFormula ? Check::InitCode : Check::None);
}

void readInitCode(TcrwEngine &engine)
{
    readItems(engine, kInitializationCode, engine.initCode, Check::None);
}

void writeInitCode(TcrwEngine &engine)
{
    writeItems(engine, kInitializationCode, engine.initCode);
}

void initDatabaseSetup(TcrwEngine &engine)
{
    engine.readTables();
}

void writeDatabaseSetup(TcrwEngine &engine)
{
    if (!engine.setupDoc)
        return;
    // Made anew, so that keys an author wrote into the section do not stand
    // in front of the tables' own when it is read back.
    remakeSection(*engine.setupDoc, kDatabaseSetup);
    for (int i = 0; i < engine.TotalTables && i < int(engine.tables.size()); ++i) {
        const dbaseItemT &t = engine.tables[size_t(i)];
        QString value = QString() + bit(t.setLogon) + bit(t.openSession) + bit(t.propagateLogon)
                        + bit(t.propagateSession) + QString::number(t.kind);
        for (const QString *text : {&t.location, &t.newLocation, &t.server, &t.database, &t.userId, &t.password,
                                    &t.sessionUserId, &t.sessionPassword})
            value += listSeparator + (text->isEmpty() ? u" "_s : onePiece(*text));
        engine.setupDoc->setValue(kDatabaseSetup, QString::number(t.index), value);
    }
}

void readDatabaseSetup(TcrwEngine &engine)
{
    if (!engine.setupDoc || !engine.setupDoc->findSection(kDatabaseSetup)) {
        engine.TotalTables = 0;
        engine.tables.clear();
        return;
    }
    engine.tables.assign(storedRecords(engine.TotalTables), dbaseItemT{});
    const QStringList keys = keysOf(*engine.setupDoc, kDatabaseSetup);
    bool logonTaken = false, sessionTaken = false;
    for (int i = 0; i < int(engine.tables.size()) && i < keys.size(); ++i) {
        dbaseItemT &t = engine.tables[size_t(i)];
        t.index = std::uint16_t(readNumber(keys[i]));
        QStringList pieces = piecesOf(engine.logValue(kDatabaseSetup, keys[i], wholeValue), 9, Qt::SkipEmptyParts);
        pieces.resize(9);
        const QString &head = pieces[0];
        const auto flag = [&](int at) { return at < head.size() && head[at] == u'1'; };
        t.setLogon = flag(0);
        t.openSession = flag(1);
        t.propagateLogon = flag(2) && !logonTaken;
        t.propagateSession = flag(3) && !sessionTaken;
        logonTaken = logonTaken || t.propagateLogon;
        sessionTaken = sessionTaken || t.propagateSession;
        t.kind = int(readNumber(QStringView(head).mid(std::min<qsizetype>(4, head.size()))));
        QString *texts[] = {&t.location, &t.newLocation, &t.server, &t.database, &t.userId, &t.password,
                            &t.sessionUserId, &t.sessionPassword};
        for (int p = 0; p < 8; ++p)
            *texts[p] = pieces[p + 1];
    }
}

void initParameterSetup(TcrwEngine &engine)
{
    engine.readParams();
}

void writeParameterSetup(TcrwEngine &engine)
{
    if (!engine.setupDoc)
        return;
    remakeSection(*engine.setupDoc, kParameterSetup);
    for (int i = 0; i < engine.TotalParams && i < int(engine.params.size()); ++i) {
        const paramInfoT &p = engine.params[size_t(i)];
        const pe::ParameterFieldInfo &f = p.fieldInfo;
        const pe::ParameterValueInfo &v = p.valueInfo;
        QString flags;
        for (const bool on : {p.active, f.defaultValue.has_value(), f.currentValue.has_value(), f.needsCurrentValue,
                              f.limited, f.hidden, p.pickList.showDescriptionsOnly, p.pickList.sortOnDescriptions,
                              v.allowsNull, v.allowsEditing, v.allowsMultiple, v.partOfGroup, v.mutuallyExclusiveGroup})
            flags += bit(on);
        const QStringList fields = {
            flags + QString::number(int(p.pickList.sort)),
            QString::number(int(v.kind)),
            QString::number(v.groupNumber),
            QString::number(int(f.type)),
            QString::number(p.defaultCount),
            QString::number(p.currentCount),
            onePiece(p.defaultList),
            onePiece(p.currentList),
            onePiece(f.name),
            onePiece(f.prompt),
            f.defaultValue ? onePiece(f.defaultValue->text()) : QString(),
            f.currentValue ? onePiece(f.currentValue->text()) : QString(),
            number(f.limited ? f.minimum : 0),
            number(f.limited ? f.maximum : 0),
            onePiece(p.value.text()),
        };
        engine.setupDoc->setValue(kParameterSetup, QString::number(p.index), fields.join(kParamSeparator));
    }
}

void readParameterSetup(TcrwEngine &engine)
{
    using Type = pe::TypedValue::Type;
    using Kind = pe::ReportParameter::ValueKind;
    using Sort = pe::ReportParameter::PickListSort;
    if (!engine.setupDoc || !engine.setupDoc->findSection(kParameterSetup)) {
        engine.TotalParams = 0;
        engine.params.clear();
        return;
    }
    engine.params.assign(storedRecords(engine.TotalParams), paramInfoT{});
    const QStringList keys = keysOf(*engine.setupDoc, kParameterSetup);
    for (int i = 0; i < int(engine.params.size()) && i < keys.size(); ++i) {
        paramInfoT &p = engine.params[size_t(i)];
        pe::ParameterFieldInfo &f = p.fieldInfo;
        pe::ParameterValueInfo &v = p.valueInfo;
        p.index = int(readNumber(keys[i]));
        QStringList pieces = piecesOf(engine.logValue(kParameterSetup, keys[i], wholeValue), 15, Qt::KeepEmptyParts);
        pieces.resize(15);
        const QString &head = pieces[0];
        const auto flag = [&](int at) { return at < head.size() && head[at] == u'1'; };
        p.active = flag(0);
        const bool hasDefault = flag(1), hasCurrent = flag(2);
        f.needsCurrentValue = flag(3);
        f.limited = flag(4);
        f.hidden = flag(5);
        p.pickList.showDescriptionsOnly = flag(6);
        p.pickList.sortOnDescriptions = flag(7);
        v.allowsNull = flag(8);
        v.allowsEditing = flag(9);
        v.allowsMultiple = flag(10);
        v.partOfGroup = flag(11);
        v.mutuallyExclusiveGroup = flag(12);
        p.pickList.sort = enumOf(readNumber(QStringView(head).mid(std::min<qsizetype>(13, head.size()))), 4, Sort::None);
        v.kind = enumOf(readNumber(pieces[1]), 2, Kind::Discrete);
        v.groupNumber = int(readNumber(pieces[2]));
        f.type = enumOf(readNumber(pieces[3]), 6, Type::String);
        p.defaultCount = int(readNumber(pieces[4]));
        p.currentCount = int(readNumber(pieces[5]));
        p.defaultList = withDescriptions(pieces[6]);
        p.currentList = pieces[7];
        f.name = pieces[8];
        f.prompt = pieces[9];
        if (hasDefault)
            f.defaultValue = pe::TypedValue::fromText(f.type, pieces[10]);
        if (hasCurrent)
            f.currentValue = pe::TypedValue::fromText(f.type, pieces[11]);
        if (f.limited) {
            f.minimum = QLocale::c().toDouble(pieces[12]);
            f.maximum = QLocale::c().toDouble(pieces[13]);
        }
        // A value record without a value is written as empty text and stays without one.
        p.value = pieces[14].isEmpty() ? pe::TypedValue{f.type, QVariant()} : pe::TypedValue::fromText(f.type, pieces[14]);
    }
}

} // namespace qv::setup

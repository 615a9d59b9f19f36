/*
 * Reads a report file's YAML into a ReportDefinition, checking each key, value, limit and name
 * reference, and stops at the first problem with a LoadError that gives file, line, column and
 * message. loadReport reads the bytes within limits::reportFileBytes. loadReportData drops a UTF-8
 * byte order mark and refuses bytes that are not UTF-8 or are NUL. parse then builds the YAML tree
 * under depth and expansion caps and hands its root to a Reader. The Reader throws a Failure at
 * the first bad node, and parse turns it into the LoadError; YAML errors and other exceptions are
 * caught there too. Reader::read must read tables and formulas first, since they fill the name
 * indexes that links, groups, sorts, sections and saved data look up, and groups before sections,
 * whose codes and summaries depend on the group count.
 */
#include "printengine/model/reportloader.h"

#include "printengine/model/lineends.h"
#include "printengine/model/reportlimits.h"

#include "platform/inputfile.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include "printengine/model/yamldocument.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <exception>
#include <initializer_list>
#include <span>
#include <utility>

namespace qv::pe {

namespace {

//! Thrown inside the loader, turned into a LoadError at its boundary.
struct Failure
{
    // Line and column count from 1; both stay 0 when the problem has no position, and
    // LoadError::text then prints none.
    int line = 0;
    int column = 0;
    QString message;
};

// YAML marks count from 0 and messages from 1, so both parts are shifted by one; a mark with a
// negative line carries no position and becomes 0, 0.
[[noreturn]] void failAt(const YamlMark &mark, const QString &message)
{
    if (mark.line < 0)
        throw Failure{0, 0, message};
    throw Failure{mark.line + 1, mark.column + 1, message};
}

[[noreturn]] void fail(const YamlNode &node, const QString &message) { failAt(node.Mark(), message); }

QString quoted(const QString &text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

// Describes a node for the "found ..." part of messages: a scalar by its text in quotes, any other
// node by its kind; a type not listed reads as nothing.
QString kindName(const YamlNode &node)
{
    switch (node.Type()) {
    case YamlNodeType::Null: return QStringLiteral("nothing");
    case YamlNodeType::Scalar: {
        // A message shows the start of a long text, not all of it (a whole
        // file read as one text can be megabytes).
        constexpr qsizetype shown = 60;
        const QString text = QString::fromStdString(node.Scalar());
        if (text.size() <= shown)
            return QStringLiteral("the text ") + quoted(text);
        // Example: a 100-character text shows its first 60 characters, then "..." and " (100
        // characters)".
        return QStringLiteral("the text ") + quoted(text.left(shown) + QStringLiteral("..."))
               + QStringLiteral(" (%1 characters)").arg(text.size());
    }
    case YamlNodeType::Sequence: return QStringLiteral("a list");
    case YamlNodeType::Map: return QStringLiteral("a mapping");
    default: return QStringLiteral("nothing");
    }
}

//! Names checked once per kind (case-insensitive), remembering where each was first seen.
class NameSet
{
public:
    // m_kind is the word the duplicate message uses, as in "duplicate table name ...".
    explicit NameSet(QString kind) : m_kind(std::move(kind)) {}
    // Names are compared case-folded, so "Orders" after "ORDERS" is a duplicate; the message
    // points at the new node and cites the line of the first.
    void add(const YamlNode &node, const QString &name)
    {
        const QString key = name.toCaseFolded();
        const auto it = m_seen.constFind(key);
        if (it != m_seen.constEnd())
            fail(node, QStringLiteral("duplicate %1 name %2 (first at line %3); expected each %1 name once")
                           .arg(m_kind, quoted(name))
                           .arg(it.value()));
        // Stored as a 1-based line so that a later duplicate can cite it.
        m_seen.insert(key, node.Mark().line + 1);
    }

private:
    QString m_kind;
    QHash<QString, int> m_seen;
};

// Builds one ReportDefinition from a YAML root. Each read and check method returns a valid value
// or throws a Failure through fail(), and none of them catches it, so the first problem ends the
// whole read.
class Reader
{
public:
    Reader(QString fileName) : m_fileName(std::move(fileName)) {}

    ReportDefinition read(const YamlNode &root);

private:
    // Shape checks.
    void keys(const YamlNode &map, std::span<const char *const> allowed, const QString &where);
    // Views the braced key list as a span; the list lives until the call returns, which is all
    // keys() needs.
    void keys(const YamlNode &map, std::initializer_list<const char *> allowed, const QString &where)
    {
        keys(map, std::span(allowed.begin(), allowed.size()), where);
    }
    YamlNode require(const YamlNode &map, const char *key, const QString &where);
    void expectMap(const YamlNode &node, const QString &where);
    YamlNode list(const YamlNode &node, const QString &where);
    QString text(const YamlNode &node, const QString &where);
    QString name(const YamlNode &node, const QString &where);
    //! Refuses a control character (C0, DEL, C1) in \a name, read from \a node.
    void refuseControls(const YamlNode &node, const QString &where, const QString &name);
    qint64 integer(const YamlNode &node, const QString &where, qint64 min, qint64 max);
    //! A whole number that \a limit holds.
    qint64 limited(const YamlNode &node, const QString &where, const Limit &limit);
    //! A text whose length \a limit holds.
    QString limitedText(const YamlNode &node, const QString &where, const Limit &limit);
    //! Refuses \a text (read from \a node) when \a limit does not hold its length.
    void checkLength(const YamlNode &node, const QString &where, const Limit &limit, const QString &text);
    double number(const YamlNode &node, const QString &where);
    bool boolean(const YamlNode &node, const QString &where);
    template<typename T, std::size_t N>
    T choice(const YamlNode &node, const QString &where, const NameTable<T, N> &table);
    QVariant value(const YamlNode &node, FieldType type, const QString &where);
    //! Refuses the hour 24 and fractions of a second in \a time (hh:mm:ss...).
    void checkTimeOfDay(const YamlNode &node, const QString &where, const QString &time);

    // Parts of the file.
    void readTables(const YamlNode &node);
    void readFormulas(const YamlNode &node);
    void readLinks(const YamlNode &node);
    void readGroups(const YamlNode &node);
    QList<SortField> readSort(const YamlNode &node, const QString &where, bool checkReferences);
    void readParameters(const YamlNode &node);
    void readSections(const YamlNode &node);
    ReportObject readObject(const YamlNode &node, const QString &where, QList<ReportGraph> *graphs);
    ReportGraph readGraph(const YamlNode &node, const QString &where);
    GraphAxis readAxis(const YamlNode &node, const QString &where);
    GraphFont readFont(const YamlNode &node, const QString &where);
    void readSavedData(const YamlNode &node);
    void readPage(const YamlNode &node);
    //! A font read over \a font: the parts the file gives replace its parts.
    ObjectFont readObjectFont(const YamlNode &node, const QString &where, ObjectFont font);
    //! A number in points that \a limit holds (fractions allowed).
    double points(const YamlNode &node, const QString &where, const Limit &limit);

    // References.
    int tableRef(const YamlNode &node, const QString &table, const QString &where);
    void fieldRef(const YamlNode &node, const QString &ref, const QString &where, QString *table, QString *field);
    void formulaRef(const YamlNode &node, const QString &name, const QString &where);
    void bracedRef(const YamlNode &node, const QString &ref, const QString &where);

    // The absolute path parse passes in; relative database paths of tables are resolved against
    // its folder.
    QString m_fileName;
    ReportDefinition m_def;
    // Names to indexes, filled once the tables and formulas are read, so a
    // reference costs one lookup however many tables, fields and formulas
    // the report has (keys as nameKey: the rule of ReportDefinition's lookups).
    QHash<QString, int> m_tableIndex;
    // Same order as m_def.tables, so the index tableRef returns selects that table's own field
    // names.
    QList<QHash<QString, int>> m_fieldIndex; //!< per table
    QHash<QString, int> m_formulaIndex;
};

//! Index of each name in \a list by its nameKey; the first of equal names wins.
template<typename List>
QHash<QString, int> indexNames(const List &list)
{
    QHash<QString, int> index;
    index.reserve(list.size());
    // Keys are nameKey, the rule of QString's case-insensitive compare, so "orderId" finds a field
    // declared "OrderId".
    for (int i = 0; i < list.size(); ++i)
        if (const QString key = nameKey(list.at(i).name); !index.contains(key))
            index.insert(key, i);
    return index;
}

// Used by keys(), so any part read as a mapping fails with what was found instead: "table:
// expected a mapping of keys, found a list".
void Reader::expectMap(const YamlNode &node, const QString &where)
{
    if (!node.IsMap())
        fail(node, QStringLiteral("%1: expected a mapping of keys, found %2").arg(where, kindName(node)));
}

// Checks a mapping before any of its values is read: each key must be a scalar, one of the allowed
// names (compared exactly, so "Name" is not "name") and given once. An unknown key's message lists
// every allowed key; a repeated key's message cites the line of its first use.
void Reader::keys(const YamlNode &map, std::span<const char *const> allowed, const QString &where)
{
    expectMap(map, where);
    QHash<QString, int> seen;
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (!it->first.IsScalar())
            fail(it->first, QStringLiteral("%1: expected a key name, found %2").arg(where, kindName(it->first)));
        const QString key = QString::fromStdString(it->first.Scalar());
        bool known = false;
        for (const char *a : allowed)
            known = known || key == QLatin1String(a);
        if (!known) {
            QStringList names;
            for (const char *a : allowed)
                names << QString::fromLatin1(a);
            fail(it->first, QStringLiteral("%1: unknown key %2; expected one of: %3")
                                .arg(where, quoted(key), names.join(QStringLiteral(", "))));
        }
        if (seen.contains(key))
            fail(it->first, QStringLiteral("%1: key %2 given twice (first at line %3)")
                                .arg(where, quoted(key))
                                .arg(seen.value(key)));
        seen.insert(key, it->first.Mark().line + 1);
    }
}

// A key written with no value passes, since it yields a null node (readFormulas takes a null text
// as empty); only an absent key fails, at the mapping's mark because the key has no node of its
// own.
YamlNode Reader::require(const YamlNode &map, const char *key, const QString &where)
{
    const YamlNode node = map[key];
    if (!node)
        fail(map, QStringLiteral("%1: missing key %2").arg(where, quoted(QString::fromLatin1(key))));
    return node;
}

// A null node passes as well as a list, so a key written with no value stands for an empty list:
// "tables:" alone gives no tables.
YamlNode Reader::list(const YamlNode &node, const QString &where)
{
    if (!node.IsSequence() && !node.IsNull())
        fail(node, QStringLiteral("%1: expected a list, found %2").arg(where, kindName(node)));
    return node;
}

// Any scalar is a text, so 12 and true read as "12" and "true"; lists, mappings and null fail.
QString Reader::text(const YamlNode &node, const QString &where)
{
    if (!node.IsScalar())
        fail(node, QStringLiteral("%1: expected a text, found %2").arg(where, kindName(node)));
    return QString::fromStdString(node.Scalar());
}

//! The first control character of \a text (C0, DEL or C1), or -1.
qsizetype controlAt(const QString &text)
{
    // Scans UTF-16 units, so tab, CR and LF count as controls and a name cannot span lines;
    // characters from U+00A0 up pass. Example: "Order", a tab, then "Id" gives 5.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
            return i;
    }
    return -1;
}

// Controls are checked first, then blank and padded names: "", "  " and " Orders" fail, while
// "Order Lines" passes, since only leading and trailing spaces count.
QString Reader::name(const YamlNode &node, const QString &where)
{
    const QString n = text(node, where);
    refuseControls(node, where, n);
    if (n.trimmed().isEmpty() || n.trimmed() != n)
        fail(node, QStringLiteral("%1: expected a name without leading or trailing spaces").arg(where));
    return n;
}

// The message gives the unit as four hex digits and its place counted from 1: a tab at index 5
// reads "U+0009 at character 6".
void Reader::refuseControls(const YamlNode &node, const QString &where, const QString &name)
{
    // A name reaches SQL, INI keys, messages and file names; free texts
    // (titles, descriptions, formulas) may hold control characters, names not.
    if (const qsizetype at = controlAt(name); at >= 0)
        fail(node, QStringLiteral("%1: expected a name without control characters, found U+%2 at character %3")
                       .arg(where)
                       .arg(int(name.at(at).unicode()), 4, 16, QLatin1Char('0'))
                       .arg(at + 1));
}

// A non-scalar skips the conversion with ok false; text that is not a base-10 whole number
// ("4000.5", "0x10") or lies outside min..max fails with one message that names the range.
qint64 Reader::integer(const YamlNode &node, const QString &where, qint64 min, qint64 max)
{
    bool ok = node.IsScalar();
    const qint64 v = ok ? QString::fromStdString(node.Scalar()).toLongLong(&ok) : 0;
    if (!ok || v < min || v > max)
        fail(node, QStringLiteral("%1: expected a whole number from %2 to %3, found %4")
                       .arg(where)
                       .arg(min)
                       .arg(max)
                       .arg(kindName(node)));
    return v;
}

// Uses holds, not holdsForRun, so a value only a run may set fails here: a file's port -1 or
// divisions 0 is refused. A range with gaps refuses the values between its taken ones, so pieSize
// 20 fails.
qint64 Reader::limited(const YamlNode &node, const QString &where, const Limit &limit)
{
    bool ok = node.IsScalar();
    const qint64 v = ok ? QString::fromStdString(node.Scalar()).toLongLong(&ok) : 0;
    if (!ok || !limit.holds(v))
        fail(node, QStringLiteral("%1: %2, found %3").arg(where, limit.phrase(), kindName(node)));
    return v;
}

// Counts UTF-16 units, as QString::size does; the message ends with the actual length: a 512-unit
// group text reads "a group text holds at most 511 characters, found 512".
void Reader::checkLength(const YamlNode &node, const QString &where, const Limit &limit, const QString &text)
{
    if (!limit.holds(text.size()))
        fail(node, QStringLiteral("%1: %2, found %3").arg(where, limit.phrase()).arg(text.size()));
}

QString Reader::limitedText(const YamlNode &node, const QString &where, const Limit &limit)
{
    const QString t = text(node, where);
    checkLength(node, where, limit, t);
    return t;
}

// Fractions and exponents are accepted ("12.5", "1e3"); a result that is infinite or NaN is
// refused, so no number read through here is stored as infinite.
double Reader::number(const YamlNode &node, const QString &where)
{
    bool ok = node.IsScalar();
    const double v = ok ? QString::fromStdString(node.Scalar()).toDouble(&ok) : 0;
    if (!ok || !std::isfinite(v))
        fail(node, QStringLiteral("%1: expected a number, found %2").arg(where, kindName(node)));
    return v;
}

// Compared after lower-casing, so "True", "YES" and "No" are accepted; numbers such as 1 and 0 are
// not.
bool Reader::boolean(const YamlNode &node, const QString &where)
{
    const QString v = node.IsScalar() ? QString::fromStdString(node.Scalar()).toLower() : QString();
    if (v == QLatin1String("true") || v == QLatin1String("yes"))
        return true;
    if (v == QLatin1String("false") || v == QLatin1String("no"))
        return false;
    fail(node, QStringLiteral("%1: expected true or false, found %2").arg(where, kindName(node)));
}

// Unlike boolean(), names compare with case: "Ascending" fails for a direction, and the message
// lists every name of the table in table order.
template<typename T, std::size_t N>
T Reader::choice(const YamlNode &node, const QString &where, const NameTable<T, N> &table)
{
    if (node.IsScalar())
        if (const std::optional<T> value = table.value(QString::fromStdString(node.Scalar())))
            return *value;
    fail(node, QStringLiteral("%1: expected one of %2, found %3")
                   .arg(where, table.names().join(QStringLiteral(", ")), kindName(node)));
}

void Reader::checkTimeOfDay(const YamlNode &node, const QString &where, const QString &time)
{
    // Qt reads 24:00:00 as midnight (of the next day in a date-time) and
    // keeps milliseconds that the engine's values do not hold: refuse both
    // rather than store another value than the one written.
    if (time.startsWith(QLatin1String("24")))
        fail(node, QStringLiteral("%1: 24 is not an hour of the day; expected a time from 00:00:00 to 23:59:59, found %2")
                       .arg(where, kindName(node)));
    // A fraction is recognised only after a full hh:mm:ss; other malformed times are left to the
    // caller's own form check and its general message.
    static const QRegularExpression fraction(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d[.,]"));
    if (fraction.match(time).hasMatch())
        fail(node, QStringLiteral("%1: fractions of a second are not kept; expected whole seconds (hh:mm:ss), found %2")
                       .arg(where, kindName(node)));
}

// A null node gives an invalid QVariant, the null value of saved rows; any other node must be a
// scalar. Number, Currency and Boolean convert the node again, so their messages are those of
// number() and boolean().
QVariant Reader::value(const YamlNode &node, FieldType type, const QString &where)
{
    if (node.IsNull())
        return {};
    const QString s = text(node, where);
    switch (type) {
    case FieldType::String:
    case FieldType::Memo: return s;
    case FieldType::Number:
    case FieldType::Currency: return number(node, where);
    case FieldType::Boolean: return boolean(node, where);
    // The pattern refuses anything around the date before Qt parses it; a well-formed but
    // impossible day, such as month 13, passes the pattern and fails isValid.
    case FieldType::Date: {
        // Exactly the documented form: a time or a zone after the date would be lost.
        static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d$"));
        const QDate d = form.match(s).hasMatch() ? QDate::fromString(s, QStringLiteral("yyyy-MM-dd")) : QDate();
        if (!d.isValid())
            fail(node, QStringLiteral("%1: expected a date (yyyy-mm-dd), found %2").arg(where, kindName(node)));
        return d;
    }
    // checkTimeOfDay runs before the pattern so that 24:00:00 and 10:15:30.5 get their own
    // messages rather than the general one; "10:15" lacks seconds and fails the pattern.
    case FieldType::Time: {
        checkTimeOfDay(node, where, s);
        static const QRegularExpression form(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$"));
        const QTime t = form.match(s).hasMatch() ? QTime::fromString(s, QStringLiteral("HH:mm:ss")) : QTime();
        if (!t.isValid())
            fail(node, QStringLiteral("%1: expected a time (hh:mm:ss), found %2").arg(where, kindName(node)));
        return t;
    }
    case FieldType::DateTime: {
        // Position 10 is the separator after yyyy-mm-dd; the time check runs only when that
        // separator is a T or a space, and only on the text after it.
        if (s.size() > 10 && (s.at(10) == QLatin1Char('T') || s.at(10) == QLatin1Char(' ')))
            checkTimeOfDay(node, where, s.mid(11));
        // Local time, as the engine's values are: a zone or an offset is refused
        // rather than kept, and so is a time without its seconds.
        static const QRegularExpression form(QStringLiteral("^(\\d{4}-\\d\\d-\\d\\d)[T ](\\d\\d:\\d\\d:\\d\\d)$"));
        // Date and time are parsed apart and joined only when both are valid, so a well-formed
        // text with an impossible day or minute fails too.
        const QRegularExpressionMatch m = form.match(s);
        QDateTime t;
        if (m.hasMatch()) {
            const QDate date = QDate::fromString(m.captured(1), QStringLiteral("yyyy-MM-dd"));
            const QTime time = QTime::fromString(m.captured(2), QStringLiteral("HH:mm:ss"));
            if (date.isValid() && time.isValid())
                t = QDateTime(date, time);
        }
        if (!t.isValid())
            fail(node, QStringLiteral("%1: expected a date and time (yyyy-mm-ddThh:mm:ss), found %2").arg(where, kindName(node)));
        return t;
    }
    }
    // Reached only for a FieldType outside the enum's values, giving a null value.
    return {};
}

// Only the root's keys are checked before format, so an unknown root key fails before a wrong
// format does. Page and font depend on nothing else. readTables and readFormulas must run before
// every reader that calls tableRef, fieldRef or formulaRef, and readGroups before readSections.
ReportDefinition Reader::read(const YamlNode &root)
{
    if (root.IsNull())
        throw Failure{1, 1, QStringLiteral("the file is empty; expected a mapping of report keys starting with \"format: 1\"")};
    keys(root, {"format", "title", "description", "tables", "links", "formulas", "recordSelection", "groupSelection",
                "groups", "sort", "groupSort", "sections", "parameters", "savedData", "page", "font"},
         QStringLiteral("report"));
    // The range 1..1 pins the format: "format: 2" fails with "expected a whole number from 1 to
    // 1".
    integer(require(root, "format", QStringLiteral("report")), QStringLiteral("format"), 1, 1);
    m_def.fileName = m_fileName;
    if (const YamlNode n = root["title"])
        m_def.title = text(n, QStringLiteral("title"));
    if (const YamlNode n = root["description"])
        m_def.description = toCrLf(text(n, QStringLiteral("description")), TrailingLineEnds::Drop);
    if (const YamlNode n = root["page"])
        readPage(n);
    // Read over the default font, so "font: {size: 11}" keeps DejaVu Sans, neither bold nor
    // italic, at 11 points.
    if (const YamlNode n = root["font"])
        m_def.font = readObjectFont(n, QStringLiteral("font"), m_def.font);
    // Each part reader returns at once for an absent key, so these calls need no check of their
    // own.
    readTables(root["tables"]);
    readFormulas(root["formulas"]);
    readLinks(root["links"]);
    if (const YamlNode n = root["recordSelection"])
        m_def.recordSelection = toCrLf(text(n, QStringLiteral("recordSelection")), TrailingLineEnds::Drop);
    if (const YamlNode n = root["groupSelection"])
        m_def.groupSelection = toCrLf(text(n, QStringLiteral("groupSelection")), TrailingLineEnds::Drop);
    readGroups(root["groups"]);
    m_def.sortFields = readSort(root["sort"], QStringLiteral("sort"), true);
    m_def.groupSortFields = readSort(root["groupSort"], QStringLiteral("groupSort"), false);
    readParameters(root["parameters"]);
    readSections(root["sections"]);
    readSavedData(root["savedData"]);
    // m_def is moved out here, which is why parse makes a new Reader for each text.
    return std::move(m_def);
}

void Reader::readTables(const YamlNode &node)
{
    // Without tables the indexes stay empty, so any later field reference fails as an unknown
    // table.
    if (!node)
        return;
    NameSet seenNames(QStringLiteral("table"));
    for (const YamlNode &t : list(node, QStringLiteral("tables"))) {
        keys(t, {"name", "file", "connection", "table", "query", "logon", "session", "fields"}, QStringLiteral("table"));
        ReportTable table;
        // The name node, not the table's node, is what the duplicate and character messages point
        // at.
        table.name = name(require(t, "name", QStringLiteral("table")), QStringLiteral("table name"));
        seenNames.add(t["name"], table.name);
        const QString where = QStringLiteral("table ") + quoted(table.name);
        // References are written {Table.Field} and fieldRef splits at the first dot, so a dot or a
        // brace in a table name would break that split or the braces.
        if (table.name.contains(QLatin1Char('.')) || table.name.contains(QLatin1Char('{')) || table.name.contains(QLatin1Char('}')))
            fail(t["name"], QStringLiteral("%1: expected a name without \".\", \"{\" or \"}\"").arg(where));
        TableLocation &loc = table.location;
        const YamlNode file = t["file"], connection = t["connection"];
        // Equal truth values catch both keys given and neither given.
        if (bool(file) == bool(connection))
            fail(t, QStringLiteral("%1: expected exactly one of the keys \"file\" and \"connection\"").arg(where));
        if (file) {
            loc.kind = TableLocation::Kind::SqliteFile;
            const QString path = text(file, where + QStringLiteral(" file"));
            if (path.isEmpty())
                fail(file, QStringLiteral("%1 file: expected a database file path").arg(where));
            // A relative path is taken from the report file's folder and cleaned: "db/../sales.db"
            // in a report at /reports/a.yaml becomes /reports/sales.db; an absolute path is only
            // cleaned.
            loc.file = QDir::cleanPath(QFileInfo(m_fileName).absoluteDir().absoluteFilePath(path));
        } else {
            // Only driver and database are required; the driver is read as a name, so it has no
            // controls and no padding.
            const QString cw = where + QStringLiteral(" connection");
            keys(connection, {"driver", "host", "port", "database", "user", "options"}, cw);
            loc.kind = TableLocation::Kind::Connection;
            loc.driver = name(require(connection, "driver", cw), cw + QStringLiteral(" driver"));
            if (const YamlNode n = connection["host"])
                loc.host = text(n, cw + QStringLiteral(" host"));
            if (const YamlNode n = connection["port"])
                loc.port = int(limited(n, cw + QStringLiteral(" port"), limits::port));
            loc.database = text(require(connection, "database", cw), cw + QStringLiteral(" database"));
            if (const YamlNode n = connection["user"])
                loc.user = text(n, cw + QStringLiteral(" user"));
            if (const YamlNode n = connection["options"])
                loc.options = text(n, cw + QStringLiteral(" options"));
        }
        const YamlNode tableName = t["table"], query = t["query"];
        // Again exactly one: a table name read as a name, or a query stored with CR LF line ends.
        if (bool(tableName) == bool(query))
            fail(t, QStringLiteral("%1: expected exactly one of the keys \"table\" and \"query\"").arg(where));
        if (tableName)
            loc.table = name(tableName, where + QStringLiteral(" table"));
        else
            loc.query = toCrLf(text(query, where + QStringLiteral(" query")), TrailingLineEnds::Drop);
        // Logon and session parts are each optional; what is left out stays empty.
        if (const YamlNode n = t["logon"]) {
            const QString lw = where + QStringLiteral(" logon");
            keys(n, {"server", "database", "user", "password"}, lw);
            if (n["server"]) table.logon.server = text(n["server"], lw + QStringLiteral(" server"));
            if (n["database"]) table.logon.database = text(n["database"], lw + QStringLiteral(" database"));
            if (n["user"]) table.logon.user = text(n["user"], lw + QStringLiteral(" user"));
            if (n["password"]) table.logon.password = text(n["password"], lw + QStringLiteral(" password"));
        }
        if (const YamlNode n = t["session"]) {
            const QString sw = where + QStringLiteral(" session");
            keys(n, {"user", "password"}, sw);
            if (n["user"]) table.session.user = text(n["user"], sw + QStringLiteral(" user"));
            if (n["password"]) table.session.password = text(n["password"], sw + QStringLiteral(" password"));
        }
        // A new set per table: two tables may share field names, while one table may not repeat
        // one.
        NameSet fieldNames(QStringLiteral("field"));
        for (const YamlNode &f : list(require(t, "fields", where), where + QStringLiteral(" fields"))) {
            keys(f, {"name", "type", "column"}, where + QStringLiteral(" field"));
            TableField field;
            field.name = name(require(f, "name", where + QStringLiteral(" field")), where + QStringLiteral(" field name"));
            fieldNames.add(f["name"], field.name);
            // Messages from here on name the field as Table.Field, as in: field "Orders.Amount"
            // type.
            const QString fw = QStringLiteral("field ") + quoted(table.name + QLatin1Char('.') + field.name);
            // The type is required and must be one of the fieldType names, written in lower case.
            field.type = choice(require(f, "type", fw), fw + QStringLiteral(" type"), names::fieldType);
            if (const YamlNode n = f["column"])
                field.column = name(n, fw + QStringLiteral(" column"));
            table.fields << field;
        }
        if (table.fields.isEmpty())
            fail(t, QStringLiteral("%1: expected at least one field").arg(where));
        m_def.tables << table;
    }
    // Built only after the whole list is read, so the table list is complete before any reference
    // is checked; m_fieldIndex gets one entry per table, in the same order.
    m_tableIndex = indexNames(m_def.tables);
    for (const ReportTable &table : std::as_const(m_def.tables))
        m_fieldIndex << indexNames(table.fields);
}

void Reader::readFormulas(const YamlNode &node)
{
    if (!node)
        return;
    NameSet seenNames(QStringLiteral("formula"));
    for (const YamlNode &f : list(node, QStringLiteral("formulas"))) {
        keys(f, {"name", "text"}, QStringLiteral("formula"));
        ReportFormula formula;
        formula.name = name(require(f, "name", QStringLiteral("formula")), QStringLiteral("formula name"));
        seenNames.add(f["name"], formula.name);
        const QString where = QStringLiteral("formula ") + quoted(formula.name);
        // The text key must be present but may be empty: "text:" with no value reads as an empty
        // formula, while a missing key fails.
        const YamlNode t = require(f, "text", where);
        formula.text = t.IsNull() ? QString() : toCrLf(text(t, where + QStringLiteral(" text")), TrailingLineEnds::Drop);
        m_def.formulas << formula;
    }
    // From here on formulaRef can check {@Name} references in groups, sorts and objects.
    m_formulaIndex = indexNames(m_def.formulas);
}

// Looked up by nameKey, so case does not matter; the index returned is the table's place in
// m_def.tables.
int Reader::tableRef(const YamlNode &node, const QString &table, const QString &where)
{
    const int i = m_tableIndex.value(nameKey(table), -1);
    if (i < 0)
        fail(node, QStringLiteral("%1: unknown table %2; expected one of the report's tables").arg(where, quoted(table)));
    return i;
}

// Splits at the first dot, so "Orders.Amount" gives Orders and Amount; no dot, a leading dot or a
// trailing dot fails. The out-parameters keep the names as written, so "orders.amount" is stored
// in lower case even when the table is declared Orders.
void Reader::fieldRef(const YamlNode &node, const QString &ref, const QString &where, QString *table, QString *field)
{
    const qsizetype dot = ref.indexOf(QLatin1Char('.'));
    if (dot <= 0 || dot == ref.size() - 1)
        fail(node, QStringLiteral("%1: expected a field as Table.Field, found %2").arg(where, quoted(ref)));
    *table = ref.left(dot);
    *field = ref.mid(dot + 1);
    const int t = tableRef(node, *table, where);
    if (!m_fieldIndex.at(t).contains(nameKey(*field)))
        fail(node, QStringLiteral("%1: table %2 has no field %3").arg(where, quoted(*table), quoted(*field)));
}

void Reader::formulaRef(const YamlNode &node, const QString &name, const QString &where)
{
    if (!m_formulaIndex.contains(nameKey(name)))
        fail(node, QStringLiteral("%1: unknown formula %2; expected one of the report's formulas").arg(where, quoted(name)));
}

// A formula reference is tried first; one with an empty name is not taken as one and falls to the
// field check below, which refuses it. Example: "{@Total}" is looked up as Total, and
// "{Orders.Amount}" reaches fieldRef as "Orders.Amount".
void Reader::bracedRef(const YamlNode &node, const QString &ref, const QString &where)
{
    if (const std::optional<QString> name = formulaReferenceName(ref); name && !name->isEmpty()) {
        formulaRef(node, *name, where);
        return;
    }
    // More than two characters, so "{}" goes on to the failure below.
    if (ref.size() > 2 && ref.startsWith(QLatin1Char('{')) && ref.endsWith(QLatin1Char('}'))) {
        QString table, field;
        fieldRef(node, ref.mid(1, ref.size() - 2), where, &table, &field);
        return;
    }
    fail(node, QStringLiteral("%1: expected a field {Table.Field} or formula {@Name}, found %2").arg(where, quoted(ref)));
}

void Reader::readLinks(const YamlNode &node)
{
    if (!node)
        return;
    for (const YamlNode &l : list(node, QStringLiteral("links"))) {
        const QString where = QStringLiteral("link");
        keys(l, {"from", "to", "join"}, where);
        TableLink link;
        const YamlNode from = require(l, "from", where), to = require(l, "to", where);
        fieldRef(from, text(from, QStringLiteral("link from")), QStringLiteral("link from"), &link.fromTable, &link.fromField);
        fieldRef(to, text(to, QStringLiteral("link to")), QStringLiteral("link to"), &link.toTable, &link.toField);
        // Table names compare without case, as the lookups do: a link from Orders.Id to
        // orders.ParentId is refused, at the "to" node.
        if (link.fromTable.compare(link.toTable, Qt::CaseInsensitive) == 0)
            fail(to, QStringLiteral("link: expected two different tables"));
        // Without a join key the link stays an inner join.
        if (const YamlNode j = l["join"])
            link.join = choice(j, QStringLiteral("link join"), names::join);
        m_def.links << link;
    }
}

void Reader::readGroups(const YamlNode &node)
{
    if (!node)
        return;
    NameSet seenNames(QStringLiteral("group"));
    for (const YamlNode &g : list(node, QStringLiteral("groups"))) {
        keys(g, {"name", "field", "condition", "direction", "repeatHeader", "keepTogether", "order", "orderBy", "topN",
                 "discardOthers", "hierarchical", "instanceField", "parentField", "indent"},
             QStringLiteral("group"));
        // Counted before this group is added, so the 26th entry fails at its own node; group
        // numbers must fit the 0..24 that a section code holds.
        if (m_def.groups.size() == limits::maxGroups)
            fail(g, QStringLiteral("group: a report holds at most %1 groups").arg(limits::maxGroups));
        ReportGroup group;
        group.name = name(require(g, "name", QStringLiteral("group")), QStringLiteral("group name"));
        seenNames.add(g["name"], group.name);
        const QString where = QStringLiteral("group ") + quoted(group.name);
        const YamlNode field = require(g, "field", where);
        // The field is first held to 511 characters, then must name a known field or formula in
        // braces.
        group.field = limitedText(field, where + QStringLiteral(" field"), limits::groupText);
        bracedRef(field, group.field, where + QStringLiteral(" field"));
        if (const YamlNode n = g["condition"]) group.condition = int(limited(n, where + QStringLiteral(" condition"), limits::groupCondition));
        if (const YamlNode n = g["direction"]) group.direction = choice(n, where + QStringLiteral(" direction"), names::sortDirection);
        if (const YamlNode n = g["repeatHeader"]) group.repeatHeader = boolean(n, where + QStringLiteral(" repeatHeader"));
        if (const YamlNode n = g["keepTogether"]) group.keepTogether = boolean(n, where + QStringLiteral(" keepTogether"));
        if (const YamlNode n = g["order"])
            group.order = choice(n, where + QStringLiteral(" order"), names::groupOrder);
        if (const YamlNode n = g["orderBy"]) group.orderBy = limitedText(n, where + QStringLiteral(" orderBy"), limits::groupText);
        // Checked after orderBy is read, so the order of keys in the file does not matter;
        // orderBy, instanceField and parentField are checked for length only, not as references.
        if (group.order != ReportGroup::Order::None && group.orderBy.isEmpty())
            fail(g, QStringLiteral("%1: missing key \"orderBy\" (the summary that orders the groups)").arg(where));
        // topN keeps its default of 40 when absent.
        if (const YamlNode n = g["topN"]) group.topN = int(limited(n, where + QStringLiteral(" topN"), limits::topN));
        if (const YamlNode n = g["discardOthers"]) group.discardOthers = boolean(n, where + QStringLiteral(" discardOthers"));
        if (const YamlNode n = g["hierarchical"]) group.hierarchical = boolean(n, where + QStringLiteral(" hierarchical"));
        if (const YamlNode n = g["instanceField"])
            group.instanceField = limitedText(n, where + QStringLiteral(" instanceField"), limits::groupText);
        if (const YamlNode n = g["parentField"])
            group.parentField = limitedText(n, where + QStringLiteral(" parentField"), limits::groupText);
        if (const YamlNode n = g["indent"]) group.indent = int(limited(n, where + QStringLiteral(" indent"), limits::groupIndent));
        m_def.groups << group;
    }
}

// checkReferences tells the two sort lists apart: "sort" takes field or formula references in
// braces, while "groupSort" takes summary texts, refused only when blank.
QList<SortField> Reader::readSort(const YamlNode &node, const QString &where, bool checkReferences)
{
    QList<SortField> fields;
    // An absent key gives an empty list.
    if (!node)
        return fields;
    for (const YamlNode &s : list(node, where)) {
        keys(s, {"field", "direction"}, where);
        SortField f;
        const YamlNode field = require(s, "field", where);
        f.field = text(field, where + QStringLiteral(" field"));
        if (checkReferences)
            bracedRef(field, f.field, where + QStringLiteral(" field"));
        else if (f.field.trimmed().isEmpty())
            fail(field, QStringLiteral("%1 field: expected a summary").arg(where));
        if (const YamlNode d = s["direction"])
            f.direction = choice(d, where + QStringLiteral(" direction"), names::sortDirection);
        fields << f;
    }
    return fields;
}

void Reader::readParameters(const YamlNode &node)
{
    if (!node)
        return;
    using P = ReportParameter;
    NameSet seenNames(QStringLiteral("parameter"));
    for (const YamlNode &p : list(node, QStringLiteral("parameters"))) {
        keys(p, {"name", "prompt", "type", "kind", "default", "current", "values", "required", "min", "max", "editMask",
                 "hidden", "allowNull", "allowEditing", "multiple", "group", "exclusiveGroup", "reportName", "pickList"},
             QStringLiteral("parameter"));
        P param;
        param.name = name(require(p, "name", QStringLiteral("parameter")), QStringLiteral("parameter name"));
        seenNames.add(p["name"], param.name);
        const QString where = QStringLiteral("parameter ") + quoted(param.name);
        // Builds locations such as: parameter "Region" prompt.
        const auto w = [&](const char *key) { return where + QLatin1Char(' ') + QLatin1String(key); };
        if (const YamlNode n = p["prompt"]) {
            // The length is checked after the line-end conversion, so it is the stored prompt that
            // must fit 255 characters.
            param.prompt = toCrLf(text(n, w("prompt")), TrailingLineEnds::Drop);
            checkLength(n, w("prompt"), limits::prompt, param.prompt);
        }
        param.type = choice(require(p, "type", where), w("type"), names::parameterType);
        // Indexed by the ValueType's number, 0 to 6, so the order must follow that enum: Date is
        // 3, and asField[3] is FieldType::Date.
        static const FieldType asField[] = {FieldType::Number, FieldType::Currency, FieldType::Boolean, FieldType::Date,
                                            FieldType::String, FieldType::DateTime, FieldType::Time};
        const FieldType valueType = asField[int(param.type)];
        // Unlike a value in saved rows, a parameter value may not be null: "default:" with no
        // value fails.
        const auto typedValue = [&](const YamlNode &n, const QString &vw) {
            if (n.IsNull())
                fail(n, QStringLiteral("%1: expected a value, found nothing").arg(vw));
            return value(n, valueType, vw);
        };
        if (const YamlNode n = p["kind"])
            param.kind = choice(n, w("kind"), names::parameterKind);
        if (const YamlNode n = p["default"]) param.defaultValue = typedValue(n, w("default"));
        // The current value also becomes the first discrete value; this reader leaves
        // currentRanges empty.
        if (const YamlNode n = p["current"]) {
            param.currentValue = typedValue(n, w("current"));
            param.currentValues << *param.currentValue;
        }
        // Each item is a bare value or a mapping of value and description, both typed by the
        // parameter's type: a date parameter takes yyyy-mm-dd texts.
        if (const YamlNode values = p["values"]) {
            for (const YamlNode &v : list(values, w("values"))) {
                ParameterValue pv;
                if (v.IsMap()) {
                    keys(v, {"value", "description"}, w("values"));
                    pv.value = typedValue(require(v, "value", w("values")), w("value"));
                    if (const YamlNode d = v["description"])
                        pv.description = text(d, w("value description"));
                } else {
                    pv.value = typedValue(v, w("value"));
                }
                param.defaults << pv;
            }
        }
        if (const YamlNode n = p["required"]) param.needsCurrentValue = boolean(n, w("required"));
        // Either bound marks the parameter limited; a bound not given stays 0.
        if (const YamlNode n = p["min"]) { param.limited = true; param.minimum = number(n, w("min")); }
        if (const YamlNode n = p["max"]) { param.limited = true; param.maximum = number(n, w("max")); }
        // Compared only when both are given: min 10 with max 5 fails at max.
        if (p["min"] && p["max"] && param.minimum > param.maximum)
            fail(p["max"], QStringLiteral("%1: expected a maximum not below the minimum").arg(w("max")));
        if (const YamlNode n = p["editMask"]) param.editMask = text(n, w("editMask"));
        if (const YamlNode n = p["hidden"]) param.hidden = boolean(n, w("hidden"));
        if (const YamlNode n = p["allowNull"]) param.allowsNull = boolean(n, w("allowNull"));
        if (const YamlNode n = p["allowEditing"]) param.allowsEditing = boolean(n, w("allowEditing"));
        if (const YamlNode n = p["multiple"]) param.allowsMultiple = boolean(n, w("multiple"));
        // Giving a group number, 0 to 32767, puts the parameter in a group.
        if (const YamlNode n = p["group"]) { param.partOfGroup = true; param.groupNumber = int(limited(n, w("group"), limits::parameterGroup)); }
        if (const YamlNode n = p["exclusiveGroup"]) param.mutuallyExclusiveGroup = boolean(n, w("exclusiveGroup"));
        // reportName is free text, so spaces around it are kept, unlike a name, but it may hold no
        // control characters.
        if (const YamlNode n = p["reportName"]) {
            param.reportName = text(n, w("reportName"));
            refuseControls(n, w("reportName"), param.reportName);
        }
        if (const YamlNode pl = p["pickList"]) {
            keys(pl, {"showDescriptionsOnly", "sort", "sortOnDescriptions"}, w("pickList"));
            if (const YamlNode n = pl["showDescriptionsOnly"]) param.showDescriptionsOnly = boolean(n, w("pickList showDescriptionsOnly"));
            if (const YamlNode n = pl["sortOnDescriptions"]) param.sortOnDescriptions = boolean(n, w("pickList sortOnDescriptions"));
            if (const YamlNode n = pl["sort"])
                param.pickListSort = choice(n, w("pickList sort"), names::pickListSort);
        }
        m_def.parameters << param;
    }
}

// Starts from GraphAxis's defaults, and each key given replaces one part; min and max are not
// compared with each other.
GraphAxis Reader::readAxis(const YamlNode &node, const QString &where)
{
    keys(node, {"gridLines", "min", "max", "numberFormat", "autoRange", "divisions", "autoScale"}, where);
    GraphAxis axis;
    // Grid lines are written by name, none to both, and stored as their code 0 to 3; -1 cannot be
    // written.
    if (const YamlNode n = node["gridLines"])
        axis.gridLines = choice(n, where + QStringLiteral(" gridLines"), names::gridLines);
    if (const YamlNode n = node["min"]) axis.min = number(n, where + QStringLiteral(" min"));
    if (const YamlNode n = node["max"]) axis.max = number(n, where + QStringLiteral(" max"));
    if (const YamlNode n = node["numberFormat"]) axis.numberFormat = int(limited(n, where + QStringLiteral(" numberFormat"), limits::numberFormat));
    if (const YamlNode n = node["autoRange"]) axis.autoRange = boolean(n, where + QStringLiteral(" autoRange"));
    // Giving divisions turns manual division on; a file holds 1 to 1000000, while 0 or fewer,
    // meaning automatic division, is for runs only.
    if (const YamlNode n = node["divisions"]) {
        axis.manualDivision = true;
        axis.divisions = int(limited(n, where + QStringLiteral(" divisions"), limits::divisions));
    }
    if (const YamlNode n = node["autoScale"]) axis.autoScale = boolean(n, where + QStringLiteral(" autoScale"));
    return axis;
}

// Starts from GraphFont's defaults: 10 points, weight 400, colour 0, twips 0, which no key here
// sets.
GraphFont Reader::readFont(const YamlNode &node, const QString &where)
{
    keys(node, {"face", "size", "bold", "italic", "underline", "strikeOut", "colour", "pitch", "charset"}, where);
    GraphFont font;
    if (const YamlNode n = node["face"]) font.face = limitedText(n, where + QStringLiteral(" face"), limits::fontFace);
    // Graph fonts take whole point sizes from 1 to 1638; 0, an unset font, cannot be written.
    if (const YamlNode n = node["size"]) font.pointSize = int(limited(n, where + QStringLiteral(" size"), limits::fontSize));
    // A file sets the weight only through bold, as 700 or 400, so other weights cannot be written.
    if (const YamlNode n = node["bold"]) font.weight = boolean(n, where + QStringLiteral(" bold")) ? 700 : 400;
    if (const YamlNode n = node["italic"]) font.italic = boolean(n, where + QStringLiteral(" italic"));
    if (const YamlNode n = node["underline"]) font.underline = boolean(n, where + QStringLiteral(" underline"));
    if (const YamlNode n = node["strikeOut"]) font.strikeOut = boolean(n, where + QStringLiteral(" strikeOut"));
    // The colour is a decimal number from 0 to 16777215.
    if (const YamlNode n = node["colour"]) font.colour = int(limited(n, where + QStringLiteral(" colour"), limits::colour));
    if (const YamlNode n = node["pitch"]) font.pitch = int(limited(n, where + QStringLiteral(" pitch"), limits::pitch));
    if (const YamlNode n = node["charset"]) font.charset = int(limited(n, where + QStringLiteral(" charset"), limits::charset));
    return font;
}

ReportGraph Reader::readGraph(const YamlNode &node, const QString &where)
{
    keys(node, {"type", "subtype", "options", "axes", "texts", "fonts", "on", "values"}, where);
    ReportGraph graph;
    // The type is written as a name and stored as its code: "pie" gives 3, "xyScatter" gives 345.
    graph.type = choice(require(node, "type", where), where + QStringLiteral(" type"), names::graphType);
    const QList<int> allowed = graphSubtypes(graph.type);
    // Without a subtype key the type's first listed subtype is used.
    graph.subtype = allowed.first();
    if (const YamlNode n = node["subtype"]) {
        // Read as a whole number up to 101 first, then held to the type's own subtypes, which the
        // message lists.
        graph.subtype = int(integer(n, where + QStringLiteral(" subtype"), 0, 101));
        if (!allowed.contains(graph.subtype)) {
            QStringList codes;
            for (int c : allowed)
                codes << QString::number(c);
            fail(n, QStringLiteral("%1 subtype: expected one of %2 for this type").arg(where, codes.join(QStringLiteral(", "))));
        }
    }
    if (const YamlNode o = node["options"]) {
        // The allowed keys come from limits::graphOptions, so a key and its limit are listed in
        // one place; index i is the option's place in ReportGraph::options.
        std::array<const char *, limits::graphOptions.size()> optionKeys;
        for (std::size_t i = 0; i < optionKeys.size(); ++i)
            optionKeys[i] = limits::graphOptions[i].key;
        keys(o, optionKeys, where + QStringLiteral(" options"));
        for (std::size_t i = 0; i < optionKeys.size(); ++i) {
            const limits::GraphOption &option = limits::graphOptions[i];
            const YamlNode n = o[option.key];
            if (!n)
                continue;
            const QString ow = where + QStringLiteral(" options ") + QLatin1String(option.key);
            // Boolean options are stored as 0 or 1; the others must meet their limit, so pieSize
            // takes only 0, 16, 32, 48 or 64, and -1 cannot be written.
            graph.options[i] = option.isBool ? int(boolean(n, ow)) : int(limited(n, ow, option.limit));
        }
    }
    if (const YamlNode a = node["axes"]) {
        const QString aw = where + QStringLiteral(" axes");
        keys(a, {"groupGridLines", "y", "y2", "series"}, aw);
        if (const YamlNode n = a["groupGridLines"])
            graph.groupGridLines = choice(n, aw + QStringLiteral(" groupGridLines"), names::gridLines);
        if (const YamlNode n = a["y"]) graph.y = readAxis(n, aw + QStringLiteral(" y"));
        if (const YamlNode n = a["y2"]) graph.y2 = readAxis(n, aw + QStringLiteral(" y2"));
        if (const YamlNode n = a["series"]) graph.series = readAxis(n, aw + QStringLiteral(" series"));
    }
    if (const YamlNode t = node["texts"]) {
        // Keys come from graphTextKeys, and index i is the text type, so "footnote" fills
        // texts[2].
        keys(t, names::graphTextKeys, where + QStringLiteral(" texts"));
        for (std::size_t i = 0; i < names::graphTextKeys.size(); ++i)
            if (const YamlNode n = t[names::graphTextKeys[i]])
                graph.texts[i] = limitedText(n, where + QStringLiteral(" texts ") + QLatin1String(names::graphTextKeys[i]),
                                             limits::graphText);
    }
    if (const YamlNode f = node["fonts"]) {
        // Likewise for fonts: "legend" fills fonts[5].
        keys(f, names::graphFontKeys, where + QStringLiteral(" fonts"));
        for (std::size_t i = 0; i < names::graphFontKeys.size(); ++i)
            if (const YamlNode n = f[names::graphFontKeys[i]])
                graph.fonts[i] = readFont(n, where + QStringLiteral(" fonts ") + QLatin1String(names::graphFontKeys[i]));
    }
    // "on" must be a field or formula reference in braces; the values are summary texts kept as
    // written.
    if (const YamlNode n = node["on"]) {
        graph.on = text(n, where + QStringLiteral(" on"));
        bracedRef(n, graph.on, where + QStringLiteral(" on"));
    }
    if (const YamlNode v = node["values"])
        for (const YamlNode &n : list(v, where + QStringLiteral(" values")))
            graph.values << text(n, where + QStringLiteral(" value"));
    return graph;
}

ReportObject Reader::readObject(const YamlNode &node, const QString &where, QList<ReportGraph> *graphs)
{
    using O = ReportObject;
    keys(node, {"type", "name", "x", "y", "width", "height", "align", "format", "text", "field", "formula", "function",
                "group", "special", "graph", "font"},
         where);
    O object;
    const YamlNode typeNode = require(node, "type", where);
    // The type is read first, since it decides which of the type-specific keys may appear.
    object.kind = choice(typeNode, where + QStringLiteral(" type"), names::objectKind);
    // The location used in later messages gains the object's name once it is read.
    QString ow = where;
    if (const YamlNode n = node["name"]) {
        object.name = name(n, where + QStringLiteral(" name"));
        ow += QLatin1Char(' ') + quoted(object.name);
    }
    // x and y are required and may be any finite number, negative ones included; width and height
    // default to 0 and may not be negative.
    object.rect.x = number(require(node, "x", ow), ow + QStringLiteral(" x"));
    object.rect.y = number(require(node, "y", ow), ow + QStringLiteral(" y"));
    if (const YamlNode n = node["width"]) object.rect.width = number(n, ow + QStringLiteral(" width"));
    if (const YamlNode n = node["height"]) object.rect.height = number(n, ow + QStringLiteral(" height"));
    if (object.rect.width < 0 || object.rect.height < 0)
        fail(node, QStringLiteral("%1: expected a width and height not below 0").arg(ow));
    if (const YamlNode n = node["align"])
        object.align = choice(n, ow + QStringLiteral(" align"), names::align);
    if (const YamlNode n = node["format"]) object.format = text(n, ow + QStringLiteral(" format"));
    // Read over an empty font, so the parts not given stay unset and fall back through
    // effectiveFont to the section's and the report's.
    if (const YamlNode n = node["font"]) object.font = readObjectFont(n, ow + QStringLiteral(" font"), {});

    // Which keys go with which type.
    const auto only = [&](std::initializer_list<const char *> wanted, std::initializer_list<const char *> required) {
        // Each type-specific key the type does not want fails if present (a text object with
        // "field"); keys shared by every type, such as name, x or font, are not listed and stay
        // free.
        for (const char *key : {"text", "field", "formula", "function", "group", "special", "graph"}) {
            bool isWanted = false;
            for (const char *w : wanted)
                isWanted = isWanted || qstrcmp(w, key) == 0;
            if (!isWanted && node[key])
                fail(node[key], QStringLiteral("%1: key \"%2\" does not go with type %3")
                                    .arg(ow, QLatin1String(key), quoted(QString::fromStdString(typeNode.Scalar()))));
        }
        // Then every key the type needs must be present.
        for (const char *r : required)
            require(node, r, ow);
    };
    switch (object.kind) {
    case O::Kind::Text:
        only({"text"}, {"text"});
        // node["text"] exists, since only() required it.
        object.text = toCrLf(text(node["text"], ow + QStringLiteral(" text")), TrailingLineEnds::Drop);
        break;
    case O::Kind::Field:
        only({"field"}, {"field"});
        fieldRef(node["field"], text(node["field"], ow + QStringLiteral(" field")), ow + QStringLiteral(" field"),
                 &object.table, &object.field);
        break;
    case O::Kind::Formula:
        only({"formula"}, {"formula"});
        object.formula = text(node["formula"], ow + QStringLiteral(" formula"));
        formulaRef(node["formula"], object.formula, ow + QStringLiteral(" formula"));
        break;
    case O::Kind::Summary:
        only({"function", "field", "formula", "group"}, {"function"});
        object.function = choice(node["function"], ow + QStringLiteral(" function"), names::summaryFunction);
        // Exactly one of field and formula gives the summary its input.
        if (bool(node["field"]) == bool(node["formula"]))
            fail(node, QStringLiteral("%1: expected exactly one of the keys \"field\" and \"formula\"").arg(ow));
        if (node["field"])
            fieldRef(node["field"], text(node["field"], ow + QStringLiteral(" field")), ow + QStringLiteral(" field"),
                     &object.table, &object.field);
        else {
            object.formula = text(node["formula"], ow + QStringLiteral(" formula"));
            formulaRef(node["formula"], object.formula, ow + QStringLiteral(" formula"));
        }
        // Without a group key the summary covers the whole report (group -1); with one, it must
        // name a group by its number from 0.
        if (const YamlNode n = node["group"]) {
            if (m_def.groups.isEmpty())
                fail(n, QStringLiteral("%1 group: the report has no groups").arg(ow));
            // Groups are already read at this point; with three groups the range is 0 to 2.
            object.group = int(integer(n, ow + QStringLiteral(" group"), 0, m_def.groups.size() - 1));
        }
        break;
    case O::Kind::Special:
        only({"special"}, {"special"});
        object.special = choice(node["special"], ow + QStringLiteral(" special"), names::specialField);
        break;
    case O::Kind::Graph: {
        only({"graph"}, {"graph"});
        ReportGraph graph = readGraph(node["graph"], ow + QStringLiteral(" graph"));
        // The graph takes the object's name, which may be empty.
        graph.name = object.name;
        object.graph = int(graphs->size()); // position in its section until numbered over the report
        graphs->append(graph);
        break;
    }
    }
    return object;
}

// Fractions are allowed and only min and max are checked, with the limit named in brackets: a page
// side of 71.5 fails, 72 passes.
double Reader::points(const YamlNode &node, const QString &where, const Limit &limit)
{
    const double v = number(node, where);
    if (v < double(limit.min) || v > double(limit.max))
        fail(node, QStringLiteral("%1: expected a number of points from %2 to %3 (%4), found %5")
                       .arg(where)
                       .arg(limit.min)
                       .arg(limit.max)
                       .arg(QString::fromUtf8(limit.what), kindName(node)));
    return v;
}

void Reader::readPage(const YamlNode &node)
{
    const QString where = QStringLiteral("page");
    keys(node, {"size", "width", "height", "orientation", "margins"}, where);
    PageSetup &page = m_def.page;
    if (const YamlNode n = node["size"]) {
        // A paper name and explicit sides exclude each other.
        if (node["width"] || node["height"])
            fail(n, QStringLiteral("page: expected either \"size\" or \"width\" and \"height\", not both"));
        const QString name = text(n, QStringLiteral("page size"));
        bool found = false;
        QStringList known;
        // Names compare without case, but the table's spelling is stored: "a4" stores A4 with 595
        // × 842 points.
        for (const names::PaperSize &paper : names::paperSizes) {
            known << QLatin1String(paper.name);
            if (name.compare(QLatin1String(paper.name), Qt::CaseInsensitive) == 0) {
                page.size = QLatin1String(paper.name);
                page.width = paper.width;
                page.height = paper.height;
                found = true;
            }
        }
        if (!found)
            fail(n, QStringLiteral("page size: unknown paper %1; expected one of: %2 (or a width and height in points)")
                        .arg(quoted(name), known.join(QStringLiteral(", "))));
    } else if (node["width"] || node["height"]) {
        // Custom sides clear the paper name; giving only one of width and height fails at require
        // for the other.
        page.size.clear();
        page.width = points(require(node, "width", where), QStringLiteral("page width"), limits::pageSide);
        page.height = points(require(node, "height", where), QStringLiteral("page height"), limits::pageSide);
    }
    // The sides stay portrait sides whatever the orientation; landscape swaps them through
    // pageWidth and pageHeight.
    if (const YamlNode n = node["orientation"])
        page.orientation = choice(n, QStringLiteral("page orientation"), names::orientation);
    // A mapping sets the sides one by one, and a single number sets all four: "margins: 18" gives
    // 18 on each side.
    if (const YamlNode n = node["margins"]) {
        const QString mw = QStringLiteral("page margins");
        if (n.IsMap()) {
            keys(n, {"top", "bottom", "left", "right"}, mw);
            if (const YamlNode m = n["top"]) page.marginTop = points(m, mw + QStringLiteral(" top"), limits::margin);
            if (const YamlNode m = n["bottom"]) page.marginBottom = points(m, mw + QStringLiteral(" bottom"), limits::margin);
            if (const YamlNode m = n["left"]) page.marginLeft = points(m, mw + QStringLiteral(" left"), limits::margin);
            if (const YamlNode m = n["right"]) page.marginRight = points(m, mw + QStringLiteral(" right"), limits::margin);
        } else {
            const double all = points(n, mw, limits::margin);
            page.marginTop = page.marginBottom = page.marginLeft = page.marginRight = all;
        }
    }
    // Checked against the laid-out sides after orientation: on A4 portrait, left and right margins
    // of 300 each sum to 600, which is not below 595, and fail; on A4 landscape the width is 842
    // and they pass.
    if (page.marginLeft + page.marginRight >= page.pageWidth()
        || page.marginTop + page.marginBottom >= page.pageHeight())
        fail(node, QStringLiteral("page: the margins (top %1, bottom %2, left %3, right %4) leave no room on a page of "
                                  "%5 × %6 points; expected margins smaller than the page")
                       .arg(page.marginTop)
                       .arg(page.marginBottom)
                       .arg(page.marginLeft)
                       .arg(page.marginRight)
                       .arg(page.pageWidth())
                       .arg(page.pageHeight()));
}

ObjectFont Reader::readObjectFont(const YamlNode &node, const QString &where, ObjectFont font)
{
    keys(node, {"face", "size", "bold", "italic"}, where);
    if (const YamlNode n = node["face"]) {
        // The face is read as a name, so it has no control characters and no padding, and it holds
        // at most 63 characters.
        font.face = name(n, where + QStringLiteral(" face"));
        checkLength(n, where + QStringLiteral(" face"), limits::fontFace, font.face);
    }
    // Object font sizes are points with fractions allowed, from 1 to 1638.
    if (const YamlNode n = node["size"])
        font.pointSize = points(n, where + QStringLiteral(" size"), limits::objectFontSize);
    if (const YamlNode n = node["bold"])
        font.bold = boolean(n, where + QStringLiteral(" bold"));
    if (const YamlNode n = node["italic"])
        font.italic = boolean(n, where + QStringLiteral(" italic"));
    return font;
}

void Reader::readSections(const YamlNode &node)
{
    // A section with the graphs of its objects, in object order; each Graph object's graph field
    // indexes this list until it is renumbered below.
    struct Parsed
    {
        ReportSection section;
        QList<ReportGraph> graphs;
    };
    QList<Parsed> parsed;
    // Where each code was written (1-based), for the duplicate and numbering messages.
    QHash<int, int> codeLines, codeColumns;
    // Graph names must be unique over the whole report, compared case-folded; unnamed graphs are
    // not checked.
    NameSet graphNames(QStringLiteral("graph"));
    const int groupCount = int(m_def.groups.size());
    if (node) {
        for (const YamlNode &s : list(node, QStringLiteral("sections"))) {
            keys(s, {"code", "name", "visible", "showArea", "newPageBefore", "newPageAfter", "keepTogether",
                     "suppressBlank", "height", "objects", "font"},
                 QStringLiteral("section"));
            Parsed p;
            ReportSection &section = p.section;
            const YamlNode codeNode = require(s, "code", QStringLiteral("section"));
            // Read within 0..32767, then checked against the scheme with this report's group
            // count: with one group, 3002 (group 2) fails with "group numbers run from 0 to 0".
            section.code = int(integer(codeNode, QStringLiteral("section code"), 0, 32767));
            if (!isValidSectionCode(section.code, groupCount)) {
                const int area = areaOfCode(section.code);
                QString why;
                if (area == 3 || area == 5)
                    why = groupCount == 0 ? QStringLiteral("the report has no groups")
                                          : QStringLiteral("group numbers run from 0 to %1").arg(groupCount - 1);
                else
                    why = QStringLiteral("expected area 1, 2, 3, 4, 5, 7 or 8 with group number 0 outside the group areas 3 and 5");
                fail(codeNode, QStringLiteral("section code %1 is outside the scheme (area × 1000 + section × 25 + group): %2")
                                   .arg(section.code)
                                   .arg(why));
            }
            if (codeLines.contains(section.code))
                fail(codeNode, QStringLiteral("duplicate section code %1 (first at line %2); expected each section once")
                                   .arg(section.code)
                                   .arg(codeLines.value(section.code)));
            codeLines.insert(section.code, codeNode.Mark().line + 1);
            codeColumns.insert(section.code, codeNode.Mark().column + 1);
            const QString where = QStringLiteral("section %1").arg(section.code);
            if (const YamlNode n = s["name"]) section.name = name(n, where + QStringLiteral(" name"));
            if (const YamlNode n = s["visible"]) section.visible = boolean(n, where + QStringLiteral(" visible"));
            if (const YamlNode n = s["showArea"]) section.showArea = boolean(n, where + QStringLiteral(" showArea"));
            if (const YamlNode n = s["newPageBefore"]) section.newPageBefore = boolean(n, where + QStringLiteral(" newPageBefore"));
            if (const YamlNode n = s["newPageAfter"]) section.newPageAfter = boolean(n, where + QStringLiteral(" newPageAfter"));
            if (const YamlNode n = s["keepTogether"]) section.keepTogether = boolean(n, where + QStringLiteral(" keepTogether"));
            if (const YamlNode n = s["suppressBlank"]) section.suppressBlank = boolean(n, where + QStringLiteral(" suppressBlank"));
            if (const YamlNode n = s["height"]) {
                section.height = number(n, where + QStringLiteral(" height"));
                if (section.height < 0)
                    fail(n, QStringLiteral("%1 height: expected a number not below 0").arg(where));
            }
            if (const YamlNode n = s["font"]) section.font = readObjectFont(n, where + QStringLiteral(" font"), {});
            if (const YamlNode objects = s["objects"])
                for (const YamlNode &o : list(objects, where + QStringLiteral(" objects"))) {
                    section.objects << readObject(o, where + QStringLiteral(" object"), &p.graphs);
                    if (section.objects.last().kind == ReportObject::Kind::Graph && !section.objects.last().name.isEmpty())
                        graphNames.add(o["name"], section.objects.last().name);
                }
            parsed << p;
        }
    }
    // At most 64 × 40 = 2560 sections in all, checked once every section is read.
    if (parsed.size() > 64 * 40)
        fail(node, QStringLiteral("sections: too many sections"));

    // Sections of one area are numbered from 0 without gaps.
    for (const Parsed &p : std::as_const(parsed)) {
        const int code = p.section.code;
        // Each later section needs the one 25 below it: Details section 2 (4050) needs 4025, and
        // 4025 needs 4000. This runs before missing first sections are added, so a lone 4025
        // fails.
        if (p.section.sectionNo() > 0 && !codeLines.contains(code - 25))
            throw Failure{codeLines.value(code), codeColumns.value(code),
                          QStringLiteral("section %1 follows no section %2; expected the sections of an area numbered from 0")
                              .arg(code)
                              .arg(code - 25)};
    }
    // Every area has at least one section.
    QList<int> firstCodes = {sectionCode(Area::ReportHeader, 0), sectionCode(Area::PageHeader, 0),
                             sectionCode(Area::Details, 0), sectionCode(Area::PageFooter, 0),
                             sectionCode(Area::ReportFooter, 0)};
    // Besides the five fixed areas, each group needs a header and a footer: with two groups, 3000,
    // 3001, 5000 and 5001 are added when absent, empty and with default settings.
    for (int g = 0; g < groupCount; ++g)
        firstCodes << sectionCode(Area::GroupHeader, 0, g) << sectionCode(Area::GroupFooter, 0, g);
    for (int code : std::as_const(firstCodes))
        if (!codeLines.contains(code)) {
            Parsed p;
            p.section.code = code;
            parsed << p;
        }
    // Print order: by area; group headers outer to inner, group footers inner to outer.
    const auto orderKey = [](const ReportSection &s) {
        // Footers count their group number down so that inner groups close first: with two groups,
        // 3000 keys 3000 and 3001 keys 3040, while 5001 keys 5920, before 5000 at 5960.
        const int group = s.area() == Area::GroupFooter ? 24 - s.groupNo() : s.groupNo();
        return (int(s.area()) * 25 + group) * 40 + s.sectionNo();
    };
    std::stable_sort(parsed.begin(), parsed.end(),
                     [&](const Parsed &a, const Parsed &b) { return orderKey(a.section) < orderKey(b.section); });
    // Keyed by the code without its section number: 4025 and 4050 both count under 4000.
    QHash<int, int> inArea; // area and group → number of sections
    for (const Parsed &p : std::as_const(parsed))
        ++inArea[p.section.code - p.section.sectionNo() * 25];
    for (Parsed &p : parsed) {
        ReportSection &section = p.section;
        // Only unnamed sections get a default name, which takes the number of sections in their
        // area.
        if (section.name.isEmpty())
            section.name = defaultSectionName(section.code, inArea.value(section.code - section.sectionNo() * 25));
        for (ReportObject &o : section.objects) {
            if (o.kind != ReportObject::Kind::Graph)
                continue;
            // p.graphs holds the graph under its place in the section. That place is kept in
            // position, and the object is pointed at its index in m_def.graphs instead, so graphs
            // are numbered in print order, section by section.
            ReportGraph graph = p.graphs.at(o.graph);
            graph.sectionCode = section.code;
            graph.position = o.graph;
            o.graph = int(m_def.graphs.size());
            section.graphs << o.graph;
            m_def.graphs << graph;
        }
        m_def.sections << section;
    }
}

void Reader::readSavedData(const YamlNode &node)
{
    if (!node)
        return;
    NameSet seenNames(QStringLiteral("saved data table"));
    for (const YamlNode &d : list(node, QStringLiteral("savedData"))) {
        keys(d, {"table", "rows"}, QStringLiteral("savedData"));
        SavedTableData data;
        const YamlNode tableNode = require(d, "table", QStringLiteral("savedData"));
        data.table = text(tableNode, QStringLiteral("savedData table"));
        // The table must exist; it is looked up before the duplicate check, so an unknown table
        // fails as unknown rather than as a repeat.
        const ReportTable &table = m_def.tables.at(tableRef(tableNode, data.table, QStringLiteral("savedData table")));
        // Each table's saved data may appear once, compared case-folded.
        seenNames.add(tableNode, data.table);
        // Messages use the declared table name, while data.table keeps the name as written.
        const QString where = QStringLiteral("saved data of table ") + quoted(table.name);
        for (const YamlNode &row : list(require(d, "rows", where), where + QStringLiteral(" rows"))) {
            // A row must be a list of exactly one value per field, in field order; with three
            // fields, a two-item row fails.
            if (!row.IsSequence() || row.size() != std::size_t(table.fields.size()))
                fail(row, QStringLiteral("%1: expected a row as a list of %2 values, one per field").arg(where).arg(table.fields.size()));
            QList<QVariant> values;
            // Each value is typed by its field, and null is allowed for a null value.
            for (int i = 0; i < table.fields.size(); ++i)
                values << value(row[std::size_t(i)], table.fields.at(i).type,
                                where + QStringLiteral(" field ") + quoted(table.fields.at(i).name));
            data.rows << values;
        }
        m_def.savedData << data;
    }
}

enum class BadText { None, NotUtf8, Nul };

//! Where the bytes stop being UTF-8 text, or hold a NUL character (which
//! libyaml would take for the end of the text).
BadText findBadByte(const QByteArray &data, int *line, int *column)
{
    *line = 1;
    *column = 1;
    // Walks the bytes one character at a time; line and column count from 1, the column in
    // characters, and stop at the character where the scan ends.
    const auto *p = reinterpret_cast<const unsigned char *>(data.constData());
    const qsizetype n = data.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned char c = p[i];
        int extra = 0;
        unsigned int cp = c;
        // NUL is tested on each lead byte; a 0 byte where a continuation byte belongs is reported
        // as not UTF-8 instead.
        if (c == 0)
            return BadText::Nul;
        // The lead byte fixes the number of continuation bytes: 0xC3 takes one, 0xE2 two, 0xF0
        // three; a lone continuation byte, or 0xF8 and above, is refused.
        if (c < 0x80) extra = 0;
        else if ((c & 0xE0) == 0xC0) { extra = 1; cp = c & 0x1F; }
        else if ((c & 0xF0) == 0xE0) { extra = 2; cp = c & 0x0F; }
        else if ((c & 0xF8) == 0xF0) { extra = 3; cp = c & 0x07; }
        else return BadText::NotUtf8;
        // A character cut off by the end of the data is refused, such as a lead byte needing two
        // more bytes at the last or second-to-last position.
        if (i + extra >= n && extra > 0)
            return BadText::NotUtf8;
        for (int k = 1; k <= extra; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return BadText::NotUtf8;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Refuses overlong forms, code points above U+10FFFF and surrogates: the two bytes 0xC0
        // 0x80 decode to 0, below the 0x80 a two-byte form needs.
        static const unsigned int minimum[4] = {0, 0x80, 0x800, 0x10000};
        if (cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return BadText::NotUtf8;
        // Only LF starts a new line; a CR before it counts as a column and is then reset.
        if (c == '\n') {
            ++*line;
            *column = 1;
        } else {
            ++*column;
        }
        i += extra + 1;
    }
    return BadText::None;
}

std::optional<ReportDefinition> parse(const std::string &text, const QString &fileName, LoadError *error)
{
    // The absolute path goes into every error and to the Reader, which resolves table paths
    // against its folder.
    const QString file = QFileInfo(fileName).absoluteFilePath();
    // With no error object the caller still gets nothing back, only without a reason.
    const auto refuse = [&](int line, int column, const QString &message) -> std::optional<ReportDefinition> {
        if (error)
            *error = LoadError{file, line, column, message};
        return std::nullopt;
    };
    try {
        // Nesting depth and expanded size are capped while parsing, the size by
        // limits::expandedYaml.
        const YamlNode root = YamlDocument::parse(text, YamlDocument::kDefaultMaxDepth, std::size_t(limits::expandedYaml));
        Reader reader(file);
        return reader.read(root);
    } catch (const Failure &f) {
        return refuse(f.line, f.column, f.message);
    } catch (const YamlError &e) {
        // YAML marks count from 0; a negative line means no position and is given as 0, 0.
        const int line = e.mark().line < 0 ? 0 : e.mark().line + 1;
        const int column = e.mark().line < 0 ? 0 : e.mark().column + 1;
        const QString message = QString::fromStdString(e.what());
        // Only syntax errors get the "YAML syntax:" prefix; other YAML errors keep their own text.
        return refuse(line, column, e.kind() == YamlError::Kind::Syntax ? QStringLiteral("YAML syntax: ") + message : message);
    } catch (const std::exception &e) {
        return refuse(0, 0, QStringLiteral("cannot be read: %1").arg(QString::fromLocal8Bit(e.what())));
    } catch (...) {
        return refuse(0, 0, QStringLiteral("cannot be read"));
    }
}

} // namespace

// With a line: "file:12:5: message"; without one, "file: message", as for a file that cannot be
// opened.
QString LoadError::text() const
{
    if (line <= 0)
        return QStringLiteral("%1: %2").arg(file, message);
    return QStringLiteral("%1:%2:%3: %4").arg(file).arg(line).arg(column).arg(message);
}

// The read is bounded by limits::reportFileBytes (16 MiB); when it fails, the error has no
// position and, for an empty path, no file name.
std::optional<ReportDefinition> loadReport(const QString &path, LoadError *error)
{
    QByteArray bytes;
    QString problem;
    if (!InputFile::read(path, limits::reportFileBytes, &bytes, &problem)) {
        if (error)
            *error = LoadError{path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath(), 0, 0,
                               QStringLiteral("cannot be opened: %1").arg(problem)};
        return std::nullopt;
    }
    return loadReportData(bytes, path, error);
}

std::optional<ReportDefinition> loadReportData(const QByteArray &data, const QString &fileName, LoadError *error)
{
    // Works on a copy, so the caller's array is left as it is; a leading UTF-8 byte order mark is
    // dropped before any check, and positions count from the first byte after it.
    QByteArray bytes = data;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    int line = 0, column = 0;
    if (const BadText bad = findBadByte(bytes, &line, &column); bad != BadText::None) {
        if (error)
            *error = LoadError{QFileInfo(fileName).absoluteFilePath(), line, column,
                               bad == BadText::Nul
                                   ? QStringLiteral("found the character U+0000 (NUL), which a report cannot hold; "
                                                    "expected text without it (write \"\\0\" in a double-quoted text)")
                                   : QStringLiteral("expected UTF-8 text, found a byte that is not")};
        return std::nullopt;
    }
    // Only text already checked as UTF-8 without NUL reaches the YAML parser.
    return parse(bytes.toStdString(), fileName, error);
}

// Goes through the same checks as file bytes: a U+0000 in the text becomes a NUL byte and is
// refused.
std::optional<ReportDefinition> loadReportText(const QString &yaml, const QString &fileName, LoadError *error)
{
    return loadReportData(yaml.toUtf8(), fileName, error);
}

} // namespace qv::pe

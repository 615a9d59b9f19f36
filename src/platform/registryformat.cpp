/*
 * Reads and writes the registry's text form and gives RegistryNode its case-insensitive lookups.
 * serialize() writes a header comment and then walks the tree depth-first through writeNode(),
 * escaping key paths and value text with escape(); parse() reads the lines back with unescape()
 * and readQuoted() and builds keys with ensureChild(). Children are keyed by fold(name), so
 * lookups ignore case while each node keeps the case it was created with.
 */
#include "registryformat.h"

#include <algorithm>

namespace qv {

RegistryNode::Value *RegistryNode::findValue(const QString &valueName)
{
    // Linear scan over the vector that keeps value order; the first case-insensitive match wins.
    auto it = std::find_if(values.begin(), values.end(), [&](const Value &v) {
        return v.name.compare(valueName, Qt::CaseInsensitive) == 0;
    });
    return it == values.end() ? nullptr : &*it;
}

const RegistryNode::Value *RegistryNode::findValue(const QString &valueName) const
{
    // The const overload reuses the non-const one, which only searches and changes nothing.
    return const_cast<RegistryNode *>(this)->findValue(valueName);
}

RegistryNode *RegistryNode::child(const QString &childName) const
{
    auto it = children.find(fold(childName));
    return it == children.end() ? nullptr : it->second.get();
}

RegistryNode &RegistryNode::ensureChild(const QString &childName)
{
    // operator[] inserts an empty slot for a new folded name, which is then filled; an existing
    // child keeps its first name, e.g. ensureChild("main") after "Main" returns the "Main" node.
    auto &slot = children[fold(childName)];
    if (!slot) {
        slot = std::make_unique<RegistryNode>();
        slot->name = childName;
    }
    return *slot;
}

bool RegistryNode::removeChild(const QString &childName)
{
    // Erasing the owning unique_ptr frees the whole subtree.
    return children.erase(fold(childName)) > 0;
}

bool RegistryNode::removeValue(const QString &valueName)
{
    auto it = std::find_if(values.begin(), values.end(), [&](const Value &v) {
        return v.name.compare(valueName, Qt::CaseInsensitive) == 0;
    });
    if (it == values.end())
        return false;
    values.erase(it);
    return true;
}

namespace RegistryFormat {

namespace {

const QString kHeader = QStringLiteral("; Quorvel settings registry, format 1");

bool needsEscape(QChar c, bool inKeyPath)
{
    const char16_t u = c.unicode();
    // Control characters, DEL and the escape sign '%' are always escaped; beyond them only the
    // character that would end the field: ']' in key paths, '"' in quoted text.
    if (u < 0x20 || u == 0x7f || u == u'%')
        return true;
    return inKeyPath ? u == u']' : u == u'"';
}

void appendHex(QString &out, uint value, int digits)
{
    // E.g. a newline (0x0A) with two digits gives "0A", written as "%0A".
    out += QString::number(value, 16).toUpper().rightJustified(digits, QLatin1Char('0'));
}

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    return -1;
}

bool readHex(QStringView text, qsizetype at, int digits, uint *value)
{
    // Too few characters left fails instead of reading past the end.
    if (at + digits > text.size())
        return false;
    uint v = 0;
    for (int i = 0; i < digits; ++i) {
        const int h = hexValue(text[at + i]);
        if (h < 0)
            return false;
        v = v * 16 + uint(h);
    }
    *value = v;
    return true;
}

void writeNode(QString &out, const RegistryNode &node, const QString &path)
{
    // A key is written when it holds values or has no subkeys: an empty leaf
    // key must survive a round trip, an empty inner key is implied by its children.
    if (!node.values.empty() || node.children.empty()) {
        // The root's empty path is written as "[\]", so values held by the root get a header too.
        out += QLatin1Char('[') + escape(path.isEmpty() ? QStringLiteral("\\") : path, true)
               + QStringLiteral("]\n");
        // Any kind other than Integer, None included, takes the str: form.
        for (const RegistryNode::Value &v : node.values) {
            out += QLatin1Char('"') + escape(v.name, false) + QStringLiteral("\"=");
            if (v.kind == RegistryValueKind::Integer)
                out += QStringLiteral("int:") + QString::number(v.number);
            else
                out += QStringLiteral("str:\"") + escape(v.text, false) + QLatin1Char('"');
            out += QLatin1Char('\n');
        }
    }
    // Children follow in folded-name order, so the output order is the same on every write.
    for (const auto &entry : node.children)
        writeNode(out, *entry.second, path + QLatin1Char('\\') + entry.second->name);
}

// Reads a quoted, escaped string starting at text[pos] == '"'; leaves pos after the closing quote.
bool readQuoted(QStringView text, qsizetype &pos, QString *out)
{
    if (pos >= text.size() || text[pos] != u'"')
        return false;
    // The first '"' after the opening one closes the string, since escape() writes any '"' in text
    // as a %XX escape.
    const qsizetype close = text.indexOf(u'"', pos + 1);
    if (close < 0)
        return false;
    if (!unescape(text.mid(pos + 1, close - pos - 1), out))
        return false;
    // pos moves only on success.
    pos = close + 1;
    return true;
}

} // namespace

QString escape(const QString &text, bool inKeyPath)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A valid surrogate pair is copied as is; only a lone surrogate is escaped, as %u with
        // four hex digits, e.g. 0xD800 gives "%uD800".
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out += c;
            out += text[++i];
        } else if (c.isSurrogate()) {
            out += QStringLiteral("%u");
            appendHex(out, c.unicode(), 4);
        } else if (needsEscape(c, inKeyPath)) {
            out += QLatin1Char('%');
            appendHex(out, c.unicode(), 2);
        } else {
            out += c;
        }
    }
    return out;
}

bool unescape(QStringView text, QString *out)
{
    out->clear();
    out->reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'%') {
            *out += text[i];
            continue;
        }
        uint value = 0;
        // "%u" selects the four-digit form; any other '%' must be followed by exactly two hex
        // digits, else the whole text fails.
        if (i + 1 < text.size() && text[i + 1] == u'u') {
            if (!readHex(text, i + 2, 4, &value))
                return false;
            // Skips 'u' and four digits, and the loop's ++i skips the last one: "%u00E9" at i=0
            // leaves i at 5, then 6.
            i += 5;
        } else {
            if (!readHex(text, i + 1, 2, &value))
                return false;
            i += 2;
        }
        *out += QChar(char16_t(value));
    }
    return true;
}

QString serialize(const RegistryNode &root)
{
    QString out = kHeader + QLatin1Char('\n');
    writeNode(out, root, QString());
    return out;
}

QStringList splitPath(const QString &path)
{
    // "\A\\B\" gives ["A","B"]; "\" and "" give no segments, meaning the root.
    return path.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

void parse(const QString &text, RegistryNode &root, QList<int> *badLines)
{
    RegistryNode *current = nullptr;
    // Line numbers for badLines come from n+1 and count blank and comment lines as well.
    const QList<QStringView> lines = QStringView(text).split(u'\n');
    for (qsizetype n = 0; n < lines.size(); ++n) {
        QStringView line = lines[n];
        // CRLF line endings are accepted.
        if (line.endsWith(u'\r'))
            line.chop(1);
        // The header line starts with ';' and is skipped like any comment.
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        const auto bad = [&] {
            if (badLines)
                badLines->append(int(n + 1));
        };
        if (line.startsWith(u'[')) {
            QString path;
            // The brackets are checked before escapes are undone, so an escaped ']' becomes part
            // of the path.
            if (!line.endsWith(u']') || !unescape(line.mid(1, line.size() - 2), &path)) {
                bad();
                current = nullptr; // values below a broken header have no home
                continue;
            }
            // A header repeated later reopens the same key, and its values merge into it.
            current = &root;
            for (const QString &segment : splitPath(path))
                current = &current->ensureChild(segment);
            continue;
        }
        QString name;
        qsizetype pos = 0;
        // A value line needs an open key, a quoted name and '=' right after the closing quote; a
        // blank before '=' marks the line bad.
        if (!current || !readQuoted(line, pos, &name) || pos >= line.size() || line[pos] != u'=') {
            bad();
            continue;
        }
        const QStringView rest = line.mid(pos + 1);
        RegistryNode::Value value;
        value.name = name;
        if (rest.startsWith(u"int:")) {
            bool ok = false;
            // Parsed as 64-bit, then range-checked: "int:3000000000" parses but exceeds INT32_MAX
            // and is reported bad instead of wrapped.
            const qlonglong number = rest.mid(4).toLongLong(&ok);
            if (!ok || number < INT32_MIN || number > INT32_MAX) {
                bad();
                continue;
            }
            value.kind = RegistryValueKind::Integer;
            value.number = qint32(number);
        } else if (rest.startsWith(u"str:")) {
            qsizetype at = 0;
            const QStringView quoted = rest.mid(4);
            // The closing quote must end the line; any text after it marks the line bad.
            if (!readQuoted(quoted, at, &value.text) || at != quoted.size()) {
                bad();
                continue;
            }
            value.kind = RegistryValueKind::String;
        } else {
            bad();
            continue;
        }
        // A repeated name, compared without case, overwrites the earlier value in its original
        // position.
        if (RegistryNode::Value *existing = current->findValue(name))
            *existing = value;
        else
            current->values.push_back(value);
    }
}

} // namespace RegistryFormat
} // namespace qv

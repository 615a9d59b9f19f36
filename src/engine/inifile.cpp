/*
 * Parses INI text into sections and their entries and writes it back with CR LF line ends; lookups
 * match names and keys case-insensitively for ASCII letters only. Sections and entries sit in slot
 * vectors, and freed slots are refilled lowest first, so text() order is slot order rather than
 * insertion order. A section with more than kLinearSlots entries gets a folded hash index, while
 * smaller ones are searched slot by slot. Copies re-parse text(), and moves re-point each
 * section's m_document at the new owner. setValue escapes what a re-parse would cut or split, and
 * getString undoes that escaping.
 */
#include "engine/inifile.h"

#include <algorithm>
#include <climits>
#include <functional>

namespace qv {

namespace {

// Only ASCII A–Z fold, by adding 32, so "K" matches "k" but non-ASCII letters such as "Ä" and "ä"
// stay distinct.
char16_t foldChar(char16_t u)
{
    return (u >= u'A' && u <= u'Z') ? char16_t(u + 32) : u;
}

// Space and every control character below it count as low; trimming and parsing treat them all
// alike.
bool isLow(QChar c)
{
    return c.unicode() <= 32;
}

// Returns a view into line, not a copy, so it is valid only while the text it views is; an all-low
// line gives an empty view.
QStringView trimmedLow(QStringView line)
{
    qsizetype begin = 0;
    qsizetype end = line.size();
    while (begin < end && isLow(line[begin]))
        ++begin;
    while (end > begin && isLow(line[end - 1]))
        --end;
    return line.mid(begin, end - begin);
}

//! The slot to fill: the first empty one, or a new one at the end.
template <typename T>
int takeSlot(std::vector<std::unique_ptr<T>> &cells, ini_detail::FreeSlots &holes)
{
    // The lowest freed slot is refilled before the vector grows, so a section added after a
    // removal takes the removed one's place in text() order.
    if (!holes.isEmpty())
        return holes.takeLowest();
    cells.emplace_back();
    return int(cells.size()) - 1;
}

//! The n-th non-empty slot counted from 0.
template <typename T>
T *nthFilled(const std::vector<std::unique_ptr<T>> &cells, const ini_detail::FreeSlots &holes, int n)
{
    // Without holes the n-th filled slot is slot n itself; otherwise empty slots are skipped while
    // counting down.
    if (n < 0)
        return nullptr;
    if (holes.isEmpty())
        return n < int(cells.size()) ? cells[size_t(n)].get() : nullptr;
    for (const auto &slot : cells) {
        if (slot && n-- == 0)
            return slot.get();
    }
    return nullptr;
}

} // namespace

// Characters are folded only when they differ exactly, so the common identical case skips
// foldChar.
bool ini_detail::foldedEqual(QStringView a, QStringView b) noexcept
{
    const qsizetype n = a.size();
    if (n != b.size())
        return false;
    const QChar *x = a.data();
    const QChar *y = b.data();
    for (qsizetype i = 0; i < n; ++i) {
        if (x[i] != y[i] && foldChar(x[i].unicode()) != foldChar(y[i].unicode()))
            return false;
    }
    return true;
}

// 64-bit FNV-1a over folded characters, so keys that foldedEqual calls equal always hash equal;
// the final xor-shift mixes high bits into the low ones a table index uses.
size_t ini_detail::foldedHash(QStringView text) noexcept
{
    quint64 h = 14695981039346656037ull;
    for (QChar c : text) {
        h ^= foldChar(c.unicode());
        h *= 1099511628211ull;
    }
    return size_t(h ^ (h >> 29));
}

// std::greater turns the heap into a min-heap, so takeLowest yields the smallest free slot;
// callers check isEmpty before taking.
void ini_detail::FreeSlots::add(int slot)
{
    m_slots.push_back(slot);
    std::push_heap(m_slots.begin(), m_slots.end(), std::greater<>());
}

int ini_detail::FreeSlots::takeLowest()
{
    std::pop_heap(m_slots.begin(), m_slots.end(), std::greater<>());
    const int slot = m_slots.back();
    m_slots.pop_back();
    return slot;
}

// Stores multi-line text on one entry line: line ends become CR LF, then each CR LF pair becomes
// two DEL characters, e.g. "a\nb" becomes "a", DEL, DEL, "b".
QString toStoredLines(QStringView text)
{
    return pe::toCrLf(text, pe::TrailingLineEnds::Keep).replace(QStringLiteral("\r\n"), QStringLiteral("\x7f\x7f"));
}

// Any pair of DEL characters turns back into CR LF, including a pair that was not made by
// toStoredLines.
QString fromStoredLines(QStringView value)
{
    return value.toString().replace(QStringLiteral("\x7f\x7f"), QStringLiteral("\r\n"));
}

// ---- iniSection ----

iniSection::iniSection(QString name, int expectedEntries)
    : m_name(std::move(name))
{
    // The index is sized ahead for a section expected to be large; the key lambda is never asked
    // for a key here because no slot exists yet.
    if (expectedEntries > kLinearSlots)
        large().index.reserve(expectedEntries, [](int) { return QStringView(); });
}

iniSection::~iniSection() = default;

// The large part, holding the index and the freed-slot heap, is made only when first needed, so
// small sections never allocate it.
iniSection::Large &iniSection::large()
{
    if (!m_large)
        m_large = std::make_unique<Large>();
    return *m_large;
}

// Above kLinearSlots the index answers, and m_large exists because setLine built it when the
// section crossed that size; below it, freed slots are skipped by m_inUse.
int iniSection::slotOf(QStringView key) const
{
    if (m_slots.size() > kLinearSlots)
        return m_large->index.find(key, [this](int slot) { return QStringView(m_slots[slot].m_key); });
    for (int slot = 0; slot < m_slots.size(); ++slot) {
        const iniEntry &entry = m_slots[slot];
        if (entry.m_inUse && ini_detail::foldedEqual(entry.m_key, key))
            return slot;
    }
    return -1;
}

// The key is the text before the first "=" and the value everything after it, so "a=b=c" gives key
// "a" and value "b=c"; a new key keeps the spelling it was first added with.
iniEntry *iniSection::setLine(QStringView line)
{
    const qsizetype eq = line.indexOf(u'=');
    const QStringView key = eq < 0 ? line : line.first(eq);
    const int found = slotOf(key);
    if (found >= 0) {
        iniEntry &entry = m_slots[found];
        entry.m_value = eq < 0 ? QString() : line.sliced(eq + 1).toString();
        entry.m_hasValue = true;
        return &entry;
    }
    const auto keyAt = [this](int slot) { return QStringView(m_slots[slot].m_key); };
    // The lowest freed slot is reused if there is one; otherwise the entry is appended at the end.
    const int slot = !m_large || m_large->holes.isEmpty() ? m_slots.size() : m_large->holes.takeLowest();
    iniEntry &entry = slot == m_slots.size() ? m_slots.append() : m_slots[slot];
    entry.m_key = key.toString();
    entry.m_value = eq < 0 ? QString() : line.sliced(eq + 1).toString();
    entry.m_hasValue = eq >= 0;
    entry.m_inUse = true;
    ++m_count;
    if (m_slots.size() > kLinearSlots) {
        ini_detail::FoldedIndex &index = large().index;
        if (index.isEmpty()) { // the section outgrows slot-by-slot search: index every entry
            index.reserve(m_slots.size(), keyAt);
            for (int s = 0; s < m_slots.size(); ++s) {
                if (m_slots[s].m_inUse)
                    index.insert(s, keyAt);
            }
        } else {
            index.insert(slot, keyAt);
        }
    }
    return &entry;
}

// Returns -1-slot lookups as nullptr; the pointer stays valid only until the section's slots are
// appended to again.
iniEntry *iniSection::findEntry(QStringView key) const
{
    const int slot = slotOf(key);
    return slot < 0 ? nullptr : &m_slots[slot];
}

// n counts in-use entries from 0; when no slot is free the count equals the slot count and n
// indexes directly.
iniEntry *iniSection::entryAt(int n) const
{
    if (n < 0 || n >= m_count)
        return nullptr;
    if (m_count == m_slots.size())
        return &m_slots[n];
    for (int slot = 0; slot < m_slots.size(); ++slot) {
        iniEntry &entry = m_slots[slot];
        if (entry.m_inUse && n-- == 0)
            return &entry;
    }
    return nullptr;
}

// The index entry must be erased before the slot is reset, because the erase lambda reads the key
// from the slot; the freed slot then joins the holes.
void iniSection::removeEntry(QStringView key)
{
    const int slot = slotOf(key);
    if (slot < 0)
        return;
    if (m_slots.size() > kLinearSlots)
        m_large->index.erase(slot, [this](int s) { return QStringView(m_slots[s].m_key); });
    m_slots[slot] = iniEntry();
    large().holes.add(slot);
    --m_count;
}

// The key alone when the entry has no value, otherwise "key=value" with the value as stored,
// escapes included.
QString iniSection::entryText(const iniEntry *entry)
{
    if (!entry)
        return {};
    if (!entry->hasValue())
        return entry->key();
    return entry->key() + u'=' + entry->value();
}

// ---- iniFile ----

iniFile::iniFile(QStringView text)
{
    parse(text);
}

// Copying goes through text(), so the copy's sections point at the copy, entries are compacted
// into fresh slots, and no holes carry over.
iniFile::iniFile(const iniFile &other)
{
    parse(other.text());
}

// The source text is taken before this document's containers are cleared, then parsed into the
// emptied document.
iniFile &iniFile::operator=(const iniFile &other)
{
    if (this != &other) {
        const QString source = other.text();
        m_slots.clear();
        m_holes.clear();
        m_index.clear();
        parse(source);
    }
    return *this;
}

// The moved-from document is cleared to an empty one, and adoptSections points every moved
// section's m_document at this object.
iniFile::iniFile(iniFile &&other) noexcept
    : m_slots(std::move(other.m_slots)), m_holes(std::move(other.m_holes)), m_index(std::move(other.m_index))
{
    other.m_slots.clear();
    other.m_holes.clear();
    other.m_index.clear();
    adoptSections();
}

iniFile &iniFile::operator=(iniFile &&other) noexcept
{
    if (this != &other) {
        m_slots = std::move(other.m_slots);
        m_holes = std::move(other.m_holes);
        m_index = std::move(other.m_index);
        other.m_slots.clear();
        other.m_holes.clear();
        other.m_index.clear();
        adoptSections();
    }
    return *this;
}

iniFile::~iniFile() = default;

void iniFile::adoptSections()
{
    for (auto &section : m_slots) {
        if (section)
            section->m_document = this;
    }
}

// Parses into a throwaway document only to collect the lines parse would ignore, each with its
// line number and reason.
QList<iniFile::DroppedLine> iniFile::droppedLines(QStringView text)
{
    QList<DroppedLine> dropped;
    iniFile doc{QStringView()};
    doc.parse(text, &dropped);
    return dropped;
}

// Blank lines are skipped silently; every other ignored line is reported with a DropReason only
// when dropped is given.
void iniFile::parse(QStringView text, QList<DroppedLine> *dropped)
{
    iniSection *current = nullptr;
    const qsizetype n = text.size();
    qsizetype i = 0;
    int lineNumber = 1; // counted only when collecting dropped lines
    while (i < n) {
        // 1. Lines end at every CR and LF; a run of them is one break.
        qsizetype end = i;
        while (end < n && text[end] != u'\r' && text[end] != u'\n')
            ++end;
        QStringView line = text.sliced(i, end - i);
        i = end;
        while (i < n && (text[i] == u'\r' || text[i] == u'\n'))
            ++i;
        const int number = lineNumber;
        if (dropped) {
            // A CR always counts as a line; an LF counts unless it directly follows a CR. E.g. the
            // break "\r\n\n" counts 2: the CR, then the second LF.
            for (qsizetype b = end; b < i; ++b) {
                if (text[b] == u'\r' || b == end || text[b - 1] != u'\r')
                    ++lineNumber;
            }
        }

        // 2. Trim characters of code 32 or lower at both ends.
        line = trimmedLow(line);
        const QStringView whole = line;
        const auto drop = [&](DropReason reason) {
            if (dropped)
                dropped->append({number, whole.toString(), reason});
        };
        // 3. Empty, ";" and "//" lines are comments.
        if (line.isEmpty())
            continue;
        if (line.startsWith(u';') || line.startsWith(u"//")) {
            drop(DropReason::Comment);
            continue;
        }
        // 4. A later "//" cuts the line.
        bool cut = false;
        for (qsizetype c = 1; c + 1 < line.size(); ++c) {
            if (line[c] == u'/' && line[c + 1] == u'/') {
                line = trimmedLow(line.first(c));
                cut = true;
                break;
            }
        }
        // 5. One character or fewer.
        if (line.size() <= 1) {
            drop(DropReason::TooShort);
            continue;
        }
        // 6. Section headers; "[]" is dropped.
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            if (line.size() == 2) {
                drop(DropReason::EmptySectionName);
                continue;
            }
            // The name between the brackets is not trimmed, so "[ a ]" names a section " a ".
            const QStringView name = line.sliced(1, line.size() - 2);
            // 8. A repeated header continues the earlier section.
            current = findSection(name);
            if (!current)
                current = addSection(name.toString());
            if (cut)
                drop(DropReason::CutAtSlashes);
            continue;
        }
        // 7. Entry lines: after a header, with "=" at the second character or later.
        const qsizetype eq = line.indexOf(u'=');
        // eq >= 1 means the key is non-empty, so "=x" is dropped as EmptyKey; any entry line
        // before the first header is dropped.
        if (current && eq >= 1) {
            current->setLine(line);
            if (cut)
                drop(DropReason::CutAtSlashes);
        } else {
            drop(!current ? DropReason::BeforeFirstSection : eq < 0 ? DropReason::NoEquals : DropReason::EmptyKey);
        }
    }
}

// Counts the bytes of the UTF-8 form: 1, 2 or 3 per BMP character and 4 for a valid surrogate
// pair, which then skips its second half.
qsizetype iniFile::utf8Size(QStringView text)
{
    qsizetype bytes = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = text[i].unicode();
        if (u < 0x80) {
            bytes += 1;
        } else if (u < 0x800) {
            bytes += 2;
        } else if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
            bytes += 4;
            ++i;
        } else if (QChar::isSurrogate(u)) {
            bytes += 1; // a lone half of a pair is written as "?"
        } else {
            bytes += 3;
        }
    }
    return bytes;
}

// The first pass only sizes the buffer: 6 for "\r\n[" and "]\r\n", 3 for "=" and CR LF. The
// leading CR LF is stripped, so one section "A" with "k=v" writes "[A]\r\nk=v\r\n", and an empty
// document writes "".
QString iniFile::text() const
{
    qsizetype size = 0;
    for (const auto &section : m_slots) {
        if (!section)
            continue;
        size += section->m_name.size() + 6;
        for (int slot = 0; slot < section->m_slots.size(); ++slot) {
            const iniEntry &entry = section->m_slots[slot];
            if (entry.m_inUse)
                size += entry.m_key.size() + entry.m_value.size() + 3;
        }
    }
    QString result;
    result.reserve(size);
    for (const auto &section : m_slots) {
        if (!section)
            continue;
        result += u"\r\n[";
        result += section->m_name;
        result += u"]\r\n";
        for (int slot = 0; slot < section->m_slots.size(); ++slot) {
            const iniEntry &entry = section->m_slots[slot];
            if (!entry.m_inUse)
                continue;
            result += entry.m_key;
            if (entry.m_hasValue) {
                result += u'=';
                result += entry.m_value;
            }
            result += u"\r\n";
        }
    }
    if (result.startsWith(u"\r\n"))
        result.remove(0, 2);
    return result;
}

iniSection *iniFile::findSection(QStringView name) const
{
    const int slot = m_index.find(name, [this](int s) { return QStringView(m_slots[size_t(s)]->m_name); });
    return slot < 0 ? nullptr : m_slots[size_t(slot)].get();
}

// Sections count from 1 here, and 0 or a negative n also gives the first section.
iniSection *iniFile::sectionAt(int n) const
{
    return nthFilled(m_slots, m_holes, n <= 0 ? 0 : n - 1);
}

// An existing section of that name is returned as it is, and expectedEntries is then ignored.
iniSection *iniFile::addSection(const QString &name, int expectedEntries)
{
    if (iniSection *found = findSection(name))
        return found;
    const int slot = takeSlot(m_slots, m_holes);
    auto section = std::make_unique<iniSection>(name, expectedEntries);
    section->m_document = this;
    m_slots[size_t(slot)] = std::move(section);
    m_index.insert(slot, [this](int s) { return QStringView(m_slots[size_t(s)]->m_name); });
    return m_slots[size_t(slot)].get();
}

void iniFile::removeSection(QStringView name)
{
    const auto nameAt = [this](int s) { return QStringView(m_slots[size_t(s)]->m_name); };
    const int slot = m_index.find(name, nameAt);
    if (slot < 0)
        return;
    // The index entry is erased before the slot is reset, because the name lambda dereferences the
    // slot.
    m_index.erase(slot, nameAt);
    m_slots[size_t(slot)].reset();
    m_holes.add(slot);
}

// Entries of source overwrite same-named keys in the target, and the target's other keys stay.
iniSection *iniFile::copySection(const iniSection *source)
{
    if (!source)
        return nullptr;
    iniSection *target = addSection(source->name(), source->entryCount());
    // Texts first: the source may be the target itself.
    std::vector<QString> lines;
    lines.reserve(size_t(source->entryCount()));
    for (int slot = 0; slot < source->m_slots.size(); ++slot) {
        const iniEntry &entry = source->m_slots[slot];
        if (entry.m_inUse)
            lines.push_back(iniSection::entryText(&entry));
    }
    for (const QString &line : lines)
        target->setLine(line);
    return target;
}

namespace {

// How setValue keeps a value that a line could not hold as it is: a "//"
// would cut it when the text is parsed again, a line break would end it. The
// escape character introduces a code: "e" itself, "s" a slash that follows a
// slash, "r" and "n" the line-end characters. Author-written text never holds
// the escape character, so what it says reads as before.
constexpr QChar kEscape = QChar(0x1A);

// Only the second slash of a "//" is escaped, so "a//b" is stored as "a/", escape, "s", "b", which
// a re-parse no longer cuts.
bool needsEscape(QStringView value, qsizetype i)
{
    const QChar c = value[i];
    return c == kEscape || c == u'\r' || c == u'\n' || (c == u'/' && i > 0 && value[i - 1] == u'/');
}

// A value needing no escape is returned as is, without building a new string.
QString escapedValue(const QString &value)
{
    qsizetype first = 0;
    while (first < value.size() && !needsEscape(value, first))
        ++first;
    if (first == value.size())
        return value;
    QString out = value.first(first);
    for (qsizetype i = first; i < value.size(); ++i) {
        if (!needsEscape(value, i)) {
            out += value[i];
            continue;
        }
        out += kEscape;
        const QChar c = value[i];
        out += c == kEscape ? u'e' : c == u'\r' ? u'r' : c == u'\n' ? u'n' : u's';
    }
    return out;
}

// An escape at the very end, or before a letter that is no code, is kept literally.
QString unescapedValue(const QString &value)
{
    if (!value.contains(kEscape))
        return value;
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != kEscape || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        switch (value[i + 1].unicode()) {
        case u'e': out += kEscape; break;
        case u's': out += u'/'; break;
        case u'r': out += u'\r'; break;
        case u'n': out += u'\n'; break;
        // continue skips the ++i below, so the character after an unknown code is read on its own.
        default: out += value[i]; continue; // not a code: kept as it stands
        }
        ++i;
    }
    return out;
}

} // namespace

// Without a key this lists the section's keys, each followed by kKeyListSeparator; past capacity -
// 1 characters the list is cut to capacity - 2. A missing section falls through to defaultValue.
QString iniFile::getString(QStringView section, const std::optional<QString> &key, const QString &defaultValue,
                           int capacity) const
{
    const qsizetype limit = capacity > 1 ? capacity - 1 : 0;
    const iniSection *found = findSection(section);
    if (found && !key) {
        QString list;
        for (int slot = 0; slot < found->m_slots.size(); ++slot) {
            const iniEntry &entry = found->m_slots[slot];
            if (!entry.m_inUse)
                continue;
            list += entry.m_key;
            list += kKeyListSeparator;
            if (list.size() > limit)
                break;
        }
        if (list.size() > limit)
            list.truncate(capacity > 2 ? capacity - 2 : 0);
        return list;
    }
    QString result = defaultValue;
    if (found && key) {
        if (const iniEntry *entry = found->findEntry(*key))
            result = unescapedValue(entry->value());
    }
    // A value, or defaultValue, is cut to capacity - 1 characters; a capacity of 1 or less gives
    // an empty string.
    if (result.size() > limit)
        result.truncate(limit);
    return result;
}

// Skips leading spaces and tab to CR, reads an optional sign, then digits up to the first
// non-digit. E.g. "  -12x" gives -12; a value without digits gives 0, not defaultValue.
long iniFile::getInt(QStringView section, QStringView key, long defaultValue) const
{
    const iniSection *found = findSection(section);
    const iniEntry *entry = found ? found->findEntry(key) : nullptr;
    if (!entry || !entry->hasValue())
        return defaultValue;
    const QString &v = entry->value();
    const qsizetype n = v.size();
    qsizetype i = 0;
    while (i < n && (v[i] == u' ' || (v[i].unicode() >= 9 && v[i].unicode() <= 13)))
        ++i;
    bool negative = false;
    if (i < n && (v[i] == u'+' || v[i] == u'-')) {
        negative = v[i] == u'-';
        ++i;
    }
    // Accumulated as a negative number so LONG_MIN fits; saturates beyond the range.
    long result = 0;
    for (; i < n && v[i] >= u'0' && v[i] <= u'9'; ++i) {
        const long digit = v[i].unicode() - u'0';
        // Checked before multiplying: if result * 10 - digit would go below LONG_MIN, the result
        // saturates at LONG_MIN or LONG_MAX by sign.
        if (result < (LONG_MIN + digit) / 10)
            return negative ? LONG_MIN : LONG_MAX;
        result = result * 10 - digit;
    }
    if (negative)
        return result;
    // A positive value that reached LONG_MIN exceeds LONG_MAX by one, so it saturates to LONG_MAX.
    return result == LONG_MIN ? LONG_MAX : -result;
}

bool iniFile::getBool(QStringView section, QStringView key, bool defaultValue) const
{
    const iniSection *found = findSection(section);
    const iniEntry *entry = found ? found->findEntry(key) : nullptr;
    if (!entry || !entry->hasValue())
        return defaultValue;
    // Any value not starting with "0" reads as true, including an empty value and "false".
    return !entry->value().startsWith(u'0');
}

// Does nothing for a missing section or key or an unknown section. The old entry is removed first,
// so the new one takes the lowest freed slot and may move in text() order; without a value the
// entry is only removed.
void iniFile::setValue(const std::optional<QString> &section, const std::optional<QString> &key,
                       const std::optional<QString> &value)
{
    if (!section || !key)
        return;
    iniSection *found = findSection(*section);
    if (!found)
        return;
    found->removeEntry(*key);
    if (value)
        found->setLine(QString(*key + u'=' + escapedValue(*value)));
}

} // namespace qv

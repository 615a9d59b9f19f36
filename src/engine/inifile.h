#pragma once

// The INI text model: the one in-memory form of every configuration text the
// report engine handles (the initialization formula, the stored setup, the run
// document, the default document). Documents keep their sections, and sections
// their entries, in slots: removing empties a slot, adding fills the first
// empty slot or appends one, and slot order is the order of the text.

#include "printengine/model/lineends.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <bit>
#include <memory>
#include <optional>
#include <vector>

namespace qv {

class iniFile;
class iniSection;

namespace ini_detail {
//! Names and keys compare with ASCII letters folded.
bool foldedEqual(QStringView a, QStringView b) noexcept;
size_t foldedHash(QStringView text) noexcept;

//! Slots that keep their address as more are added: blocks of 2, 4, 8, ...
//! slots, so a few entries take little room and a large section no copies.
template <typename T>
class StableSlots
{
public:
    int size() const { return m_size; }
    T &operator[](int i) const
    {
        const unsigned v = unsigned(i) + 2;
        const int top = int(std::bit_width(v)) - 1;
        return m_blocks[size_t(top - 1)][v - (1u << top)];
    }
    //! A new default slot at the end.
    T &append()
    {
        const unsigned v = unsigned(m_size) + 2;
        if ((v & (v - 1)) == 0) // the first slot of a new block
            m_blocks.push_back(std::make_unique<T[]>(v));
        return (*this)[m_size++];
    }

private:
    std::vector<std::unique_ptr<T[]>> m_blocks;
    int m_size = 0;
};

//! A hash index of slot numbers by folded name, open addressing; the names
//! stay in the slots (keyAt(slot) gives the one of a slot), the index keeps
//! only the numbers.
class FoldedIndex
{
public:
    bool isEmpty() const { return m_used == 0; }
    void clear()
    {
        m_cells.clear();
        m_cells.shrink_to_fit();
        m_used = 0;
    }
    void reserve(int count, auto keyAt)
    {
        if (size_t(count) * 2 > m_cells.size())
            rehash(std::bit_ceil(size_t(count) * 2), keyAt);
    }
    //! The slot of \a key, or -1.
    int find(QStringView key, auto keyAt) const
    {
        if (m_cells.empty())
            return -1;
        const size_t mask = m_cells.size() - 1;
        for (size_t i = foldedHash(key) & mask;; i = (i + 1) & mask) {
            const quint32 cell = m_cells[i];
            if (cell == 0)
                return -1;
            if (foldedEqual(keyAt(int(cell - 1)), key))
                return int(cell - 1);
        }
    }
    //! Adds \a slot under keyAt(slot), which is not in the index yet.
    void insert(int slot, auto keyAt)
    {
        if ((size_t(m_used) + 1) * 2 > m_cells.size())
            rehash(m_cells.empty() ? 8 : m_cells.size() * 2, keyAt);
        place(slot, keyAt(slot));
        ++m_used;
    }
    //! Removes \a slot, which is in the index; keyAt(slot) still gives its name.
    void erase(int slot, auto keyAt)
    {
        const size_t mask = m_cells.size() - 1;
        size_t hole = foldedHash(keyAt(slot)) & mask;
        while (m_cells[hole] != quint32(slot) + 1)
            hole = (hole + 1) & mask;
        // Shift back the cells after the hole that may move into it.
        for (size_t j = (hole + 1) & mask; m_cells[j] != 0; j = (j + 1) & mask) {
            const size_t home = foldedHash(keyAt(int(m_cells[j] - 1))) & mask;
            if (((j - home) & mask) >= ((j - hole) & mask)) {
                m_cells[hole] = m_cells[j];
                hole = j;
            }
        }
        m_cells[hole] = 0;
        --m_used;
    }

private:
    void place(int slot, QStringView key)
    {
        const size_t mask = m_cells.size() - 1;
        size_t i = foldedHash(key) & mask;
        while (m_cells[i] != 0)
            i = (i + 1) & mask;
        m_cells[i] = quint32(slot) + 1;
    }
    void rehash(size_t cells, auto keyAt)
    {
        std::vector<quint32> old(cells, 0);
        old.swap(m_cells);
        for (const quint32 cell : old) {
            if (cell != 0)
                place(int(cell - 1), keyAt(int(cell - 1)));
        }
    }

    std::vector<quint32> m_cells; // slot + 1; 0 is a free cell
    int m_used = 0;
};

//! Slot numbers freed by removal, the lowest first.
class FreeSlots
{
public:
    bool isEmpty() const { return m_slots.empty(); }
    void clear() { m_slots.clear(); }
    void add(int slot);
    int takeLowest();

private:
    std::vector<int> m_slots; // a min-heap
};
} // namespace ini_detail

//! A text with line breaks as one INI value: every line end as CR LF, the
//! trailing ones kept (pe::toCrLf), then every CR LF pair as two characters
//! 127 (the stored form of code items).
QString toStoredLines(QStringView text);
//! The stored form read back: every two characters 127 become CR LF.
QString fromStoredLines(QStringView value);

//! One key with a value that is either absent (built from a line without "=")
//! or a text, possibly empty.
class iniEntry
{
public:
    const QString &key() const { return m_key; }
    bool hasValue() const { return m_hasValue; }
    //! The value; empty text when it is absent.
    const QString &value() const { return m_value; }

private:
    friend class iniSection;
    friend class iniFile;

    QString m_key;
    QString m_value;
    bool m_hasValue = false;
    bool m_inUse = false; // false: an empty slot
};

//! A named section: its name exactly as it stood between the brackets, its
//! entries in slots, and the document that owns it (none when free-standing).
class iniSection
{
public:
    //! A free-standing section, part of no document.
    explicit iniSection(QString name, int expectedEntries = 0);
    ~iniSection();
    iniSection(const iniSection &) = delete;
    iniSection &operator=(const iniSection &) = delete;

    const QString &name() const { return m_name; }
    //! The owning document; none for a free-standing section.
    iniFile *document() const { return m_document; }

    //! Splits at the first "=" (no "=": the whole line is the key). An existing
    //! key keeps its slot and takes the text after "=" (empty text when there is
    //! no "="); a new key fills the first empty slot, with an absent value when
    //! there is no "=". Nothing is trimmed.
    iniEntry *setLine(QStringView line);
    //! Case-insensitive (ASCII letters only) lookup.
    iniEntry *findEntry(QStringView key) const;
    //! The entry in the n-th non-empty slot, counted from 0; none past the end
    //! or for a negative n.
    iniEntry *entryAt(int n) const;
    void removeEntry(QStringView key);
    int entryCount() const { return m_count; }
    //! key "=" value when the value is present (even empty), the key alone otherwise.
    static QString entryText(const iniEntry *entry);

private:
    friend class iniFile;

    //! The slot of \a key, or -1.
    int slotOf(QStringView key) const;
    //! A section of few entries is searched slot by slot; past this many
    //! slots it keeps an index.
    static constexpr int kLinearSlots = 8;

    QString m_name;
    iniFile *m_document = nullptr;
    //! What only a section with removed entries or many slots needs.
    struct Large
    {
        ini_detail::FreeSlots holes;
        ini_detail::FoldedIndex index; // key -> slot, once there are more than kLinearSlots slots
    };
    Large &large();

    ini_detail::StableSlots<iniEntry> m_slots;
    std::unique_ptr<Large> m_large; // none until needed
    int m_count = 0;
};

//! A document: sections in slots, at most one per name (case-insensitive).
class iniFile
{
public:
    //! The configuration of a report without an initialization formula.
    static QString defaultText() { return QStringLiteral("[Report]\r\nSelectReportDates=0"); }
    //! Comment-only texts that parse into empty documents.
    static QString emptyText() { return QStringLiteral("; <empty>"); }
    static QString emptyTextCapital() { return QStringLiteral("; <Empty>"); }
    //! Follows every key in the key list of getString.
    static constexpr QChar kKeyListSeparator = QChar(0);
    //! The largest configuration text taken in where one enters the program
    //! (a file, the store, a report's initialization formula), in bytes of its
    //! UTF-8 form. The model itself takes any text; the places that read one
    //! refuse a larger text with an error instead of cutting it.
    static constexpr qsizetype maxTextBytes = 2 * 1024 * 1024;
    //! The size of \a text in UTF-8 bytes, counted without converting it.
    static qsizetype utf8Size(QStringView text);

    //! Why parsing leaves a line out of the document (or cuts it).
    enum class DropReason {
        Comment,            //!< begins with ";" or "//"
        TooShort,           //!< one character, after any cut at "//"
        EmptySectionName,   //!< "[]"
        BeforeFirstSection, //!< an entry line before any header
        NoEquals,           //!< no "=" in the line
        EmptyKey,           //!< "=" is the first character
        CutAtSlashes,       //!< kept, but what follows "//" is dropped
    };
    //! A line of a text that did not reach the document whole: its number
    //! (from 1; CR LF, CR and LF each end a line), its text without the
    //! characters trimmed at both ends, and why.
    struct DroppedLine
    {
        int line = 0;
        QString text;
        DropReason reason = DropReason::Comment;
    };

    //! Parses the text; any text parses, lines that do not fit are dropped.
    explicit iniFile(QStringView text);
    //! The lines that parsing \a text drops or cuts, in text order; blank
    //! lines are not listed.
    static QList<DroppedLine> droppedLines(QStringView text);
    //! Copies serialise and parse: holes disappear.
    iniFile(const iniFile &other);
    iniFile &operator=(const iniFile &other);
    iniFile(iniFile &&other) noexcept;
    iniFile &operator=(iniFile &&other) noexcept;
    ~iniFile();

    //! "[name]\r\n" then "entryText\r\n" per entry, sections separated by an
    //! empty line; empty text for a document without sections.
    QString text() const;

    iniSection *findSection(QStringView name) const;
    //! The n-th non-empty section slot counted from 1 (0 or less: the first).
    iniSection *sectionAt(int n) const;
    //! The section of that name, or a new empty one in the first empty slot.
    iniSection *addSection(const QString &name, int expectedEntries = 0);
    void removeSection(QStringView name);
    //! addSection with the source's name, then setLine of every source entry's text.
    iniSection *copySection(const iniSection *source);

    //! The entry's value (absent reads as empty; one setValue escaped, as it
    //! was given) or the default, cut to capacity - 1 characters. Without a key, on a present section: the
    //! section's keys in slot order, each followed by kKeyListSeparator; when
    //! that passes capacity - 1 characters it is cut to capacity - 2.
    QString getString(QStringView section, const std::optional<QString> &key, const QString &defaultValue,
                      int capacity) const;
    //! The value read like C's atol when the entry has a value (empty reads 0);
    //! otherwise the default.
    long getInt(QStringView section, QStringView key, long defaultValue) const;
    //! True unless the value begins with "0" when the entry has a value (empty
    //! reads true); otherwise the default.
    bool getBool(QStringView section, QStringView key, bool defaultValue) const;
    //! Nothing without a section (or when the document has none of that name) or
    //! without a key. Otherwise removes the key, then, with a value, setLine of
    //! key "=" value: a call without a value deletes the key. A value holding
    //! "//", a line break or the character 26 is kept in an escaped form that
    //! the text can hold (a "//" would cut it when parsed again, a line break
    //! end it); getString gives it back as it was given.
    void setValue(const std::optional<QString> &section, const std::optional<QString> &key,
                  const std::optional<QString> &value);

private:
    //! The one parser; \a dropped, when given, collects what it leaves out.
    void parse(QStringView text, QList<DroppedLine> *dropped = nullptr);
    void adoptSections();

    std::vector<std::unique_ptr<iniSection>> m_slots;
    ini_detail::FreeSlots m_holes;
    ini_detail::FoldedIndex m_index; // name -> slot
};

} // namespace qv

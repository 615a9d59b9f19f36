#pragma once

// The INI text model: the one in-memory form of every configuration text the
// report engine handles (the initialization formula, the stored setup, the run
// document, the default document). Documents keep their sections, and sections
// their entries, in slots: removing empties a slot, adding fills the first
// empty slot or appends one, and slot order is the order of the text.

#include "printengine/model/lineends.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>

#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace qv {

class iniFile;
class iniSection;

namespace ini_detail {
//! A name or key as a hash key that compares with ASCII letters folded; shares
//! the text it was made from.
struct FoldedKey
{
    QString text;
};
bool operator==(const FoldedKey &a, const FoldedKey &b) noexcept;
size_t qHash(const FoldedKey &key, size_t seed = 0) noexcept;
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

    QString m_name;
    iniFile *m_document = nullptr;
    std::deque<iniEntry> m_slots; // a deque: entries stay where they are as slots grow
    std::set<int> m_holes;
    QHash<ini_detail::FoldedKey, int> m_index; // key -> slot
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

    //! The entry's value (absent reads as empty) or the default, cut to
    //! capacity - 1 characters. Without a key, on a present section: the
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
    //! key "=" value: a call without a value deletes the key.
    void setValue(const std::optional<QString> &section, const std::optional<QString> &key,
                  const std::optional<QString> &value);

private:
    //! The one parser; \a dropped, when given, collects what it leaves out.
    void parse(QStringView text, QList<DroppedLine> *dropped = nullptr);
    void adoptSections();

    std::vector<std::unique_ptr<iniSection>> m_slots;
    std::set<int> m_holes;
    QHash<ini_detail::FoldedKey, int> m_index; // name -> slot
};

} // namespace qv

/*
 * Builds a read-only tree from YAML text with libyaml's event parser and serves it through
 * YamlNode and YamlIterator. Builder pulls one event at a time, appends every node to a flat entry
 * array, and keeps the items of still-open collections on a stack until their end event copies
 * them into one shared children array. While building it enforces a nesting limit and an expansion
 * budget in which each alias is charged the full size of its target, and turns libyaml failures
 * into YamlError with a line, a column and an expectation. Only one document is accepted, and a
 * text with no document yields a single Null root. Nodes hold a shared pointer to the storage plus
 * an index, so they and their iterators stay usable after parse returns.
 */
#include "printengine/model/yamldocument.h"

#include <yaml.h>

#include <algorithm>
#include <cstdio>
#include <unordered_map>
#include <utility>

namespace qv::pe {

namespace detail {

// One parsed node: scalars keep their text and style, collections point at a slice of
// YamlStorage::children.
struct YamlEntry
{
    YamlNodeType type = YamlNodeType::Null;
    YamlScalarStyle style = YamlScalarStyle::Plain;
    YamlMark mark;
    std::string scalar;
    std::string tag;
    //! Sequence items, or mapping keys and values alternating, in YamlStorage::children.
    std::size_t first = 0;
    // For a map this counts key/value pairs, so its slice holds 2 * count indices.
    std::size_t count = 0;
};

// Shared by all nodes of one document. children holds entry indices, and an aliased node's index
// can appear in several places, so aliases share the node rather than copy it.
struct YamlStorage
{
    std::vector<YamlEntry> entries;
    std::vector<int> children;
};

} // namespace detail

namespace {

// Gives nodes without text a reference that outlives the call.
const std::string &emptyString()
{
    static const std::string empty;
    return empty;
}

YamlMark markOf(const yaml_mark_t &m) { return YamlMark{int(m.line), int(m.column)}; }

//! The line and column of byte \a offset of \a text, counted as libyaml
//! counts its marks: columns in characters, lines broken by CR LF, CR, LF,
//! NEL, LS and PS.
YamlMark markAt(std::string_view text, std::size_t offset)
{
    YamlMark mark{0, 0};
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const std::size_t end = std::min(offset, text.size());
    for (std::size_t i = 0; i < end; ++i) {
        const bool lineBreak = p[i] == '\n' || (p[i] == '\r' && (i + 1 >= text.size() || p[i + 1] != '\n'))
                               || (p[i] == 0xC2 && i + 1 < end && p[i + 1] == 0x85)
                               || (p[i] == 0xE2 && i + 2 < end && p[i + 1] == 0x80 && (p[i + 2] == 0xA8 || p[i + 2] == 0xA9));
        if (lineBreak) {
            ++mark.line;
            mark.column = -1; // the break's own character below brings it to 0
        }
        // Continuation bytes (10xxxxxx) start no character, so a two-byte "é" adds one column.
        if ((p[i] & 0xC0) != 0x80) // a character starts here
            ++mark.column;
    }
    return mark;
}

//! U+XXXX
std::string codePoint(long value)
{
    char text[16];
    // At least four upper-case hex digits: 0x1B gives "U+001B".
    std::snprintf(text, sizeof text, "U+%04lX", static_cast<unsigned long>(value));
    return text;
}

bool isPlainNull(const std::string &s)
{
    // The caller also requires plain style and no tag or the null tag, so a quoted "null" stays a
    // scalar.
    return s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL";
}

YamlScalarStyle styleOf(yaml_scalar_style_t s)
{
    switch (s) {
    case YAML_SINGLE_QUOTED_SCALAR_STYLE: return YamlScalarStyle::SingleQuoted;
    case YAML_DOUBLE_QUOTED_SCALAR_STYLE: return YamlScalarStyle::DoubleQuoted;
    case YAML_LITERAL_SCALAR_STYLE: return YamlScalarStyle::Literal;
    case YAML_FOLDED_SCALAR_STYLE: return YamlScalarStyle::Folded;
    default: return YamlScalarStyle::Plain;
    }
}

// libyaml leaves absent tags and anchors as null pointers; they become empty strings.
std::string text(const yaml_char_t *s) { return s ? std::string(reinterpret_cast<const char *>(s)) : std::string(); }

//! Owns the parser and the current event so that every way out frees them.
class Builder
{
public:
    // The parser reads \a input in place and m_input keeps viewing it for error positions, so the
    // text must outlive the Builder.
    Builder(std::string_view input, int maxDepth, std::size_t maxExpandedSize)
        : m_input(input), m_maxDepth(maxDepth), m_maxExpandedSize(maxExpandedSize)
    {
        yaml_parser_initialize(&m_parser);
        yaml_parser_set_input_string(&m_parser, reinterpret_cast<const unsigned char *>(input.data()), input.size());
        // Fixes the encoding as UTF-8 instead of letting libyaml detect it.
        yaml_parser_set_encoding(&m_parser, YAML_UTF8_ENCODING);
        // Roughly one node per eight bytes of report text; saves regrowing.
        m_storage->entries.reserve(input.size() / 8 + 16);
        m_storage->children.reserve(input.size() / 8 + 16);
        // m_complete and m_sizes run parallel to entries, one element per node.
        m_complete.reserve(input.size() / 8 + 16);
        m_sizes.reserve(input.size() / 8 + 16);
    }
    ~Builder()
    {
        if (m_haveEvent)
            yaml_event_delete(&m_event);
        yaml_parser_delete(&m_parser);
    }
    Builder(const Builder &) = delete;
    Builder &operator=(const Builder &) = delete;

    //! Index of the root node of the first document, -1 when there is none.
    int build();
    // Moves the storage out, so call it once, after build.
    std::shared_ptr<detail::YamlStorage> storage() { return std::move(m_storage); }

private:
    void next();
    [[noreturn]] void syntaxError() const;
    int newEntry(YamlNodeType type, const yaml_mark_t &mark, const yaml_char_t *tag);
    void anchor(const yaml_char_t *name, int index);
    void add(int index);
    //! Counts \a size more bytes of expanded text, refusing at \a mark beyond the budget.
    void grow(std::size_t size, const yaml_mark_t &mark, const std::string &alias);

    // A collection whose end event has not arrived yet.
    struct Open
    {
        int index;
        std::size_t start; // of its items in m_items
        // Lets the end event compute the collection's size as everything charged since, its own
        // kNodeCost included.
        std::size_t expandedBefore; // m_expanded when it opened
    };

    std::string_view m_input;
    yaml_parser_t m_parser;
    yaml_event_t m_event;
    bool m_haveEvent = false;
    int m_maxDepth;
    std::size_t m_maxExpandedSize;
    //! Expanded size of the document so far; never above the budget, so no overflow.
    std::size_t m_expanded = 0;
    //! Expanded size of each finished node, what an alias to it counts.
    std::vector<std::size_t> m_sizes;
    std::shared_ptr<detail::YamlStorage> m_storage = std::make_shared<detail::YamlStorage>();
    std::vector<Open> m_open;
    std::vector<int> m_items; // items of the open collections, innermost last
    // Scalars are complete at once, collections only at their end event; aliases to incomplete
    // nodes are refused, which rules out cycles.
    std::vector<bool> m_complete;
    // Assignment lets a later anchor of the same name replace an earlier one, so an alias refers
    // to the most recent.
    std::unordered_map<std::string, int> m_anchors;
    int m_root = -1;
};

// The previous event must be freed before libyaml fills m_event again. m_haveEvent stays false
// while parsing, so the destructor never deletes an event that a failed parse left unfilled.
void Builder::next()
{
    if (m_haveEvent) {
        yaml_event_delete(&m_event);
        m_haveEvent = false;
    }
    if (!yaml_parser_parse(&m_parser, &m_event))
        syntaxError();
    m_haveEvent = true;
}

void Builder::syntaxError() const
{
    std::string message = m_parser.problem ? m_parser.problem : "cannot be parsed";
    YamlMark mark = markOf(m_parser.problem_mark);
    // Reader errors concern the raw bytes, e.g. a control character or invalid UTF-8.
    if (m_parser.error == YAML_READER_ERROR) {
        // The reader reports a byte offset rather than a line and column.
        mark = markAt(m_input, m_parser.problem_offset);
        const long value = m_parser.problem_value;
        // problem_value is the offending code point; the guard skips cases where none was
        // recorded.
        if (message == "control characters are not allowed" && value >= 0) {
            if (value < 0x20 || (value >= 0x7F && value <= 0x9F))
                message = "found the control character " + codePoint(value)
                          + "; expected printable text (of the control characters, YAML allows only tab and line ends)";
            else
                message = "found " + codePoint(value) + ", which is not a character; expected printable text";
        }
        throw YamlError(message, mark);
    }
    // Byte offset of the problem, used to name the character that stopped the scanner.
    const std::size_t at = m_parser.problem_mark.index;
    if (m_parser.error == YAML_SCANNER_ERROR && message == "found character that cannot start any token" && at < m_input.size()) {
        if (m_input[at] == '\t')
            throw YamlError("found a tab; expected spaces for indentation (YAML does not indent with tabs)", mark);
        message = "found \"" + std::string(1, m_input[at]) + "\", which cannot start any token; expected a key, a value or an item";
    }
    // Names the construct being read, and where it began only when that differs from the problem's
    // place; marks are 0-based, hence the + 1.
    if (m_parser.context) {
        message += " (";
        message += m_parser.context;
        if (m_parser.context_mark.line != m_parser.problem_mark.line || m_parser.context_mark.column != m_parser.problem_mark.column)
            message += " started at line " + std::to_string(m_parser.context_mark.line + 1) + ", column "
                       + std::to_string(m_parser.context_mark.column + 1);
        message += ")";
    }
    throw YamlError(message, mark);
}

int Builder::newEntry(YamlNodeType type, const yaml_mark_t &mark, const yaml_char_t *tag)
{
    detail::YamlEntry e;
    e.type = type;
    e.mark = markOf(mark);
    e.tag = text(tag);
    m_storage->entries.push_back(std::move(e));
    // Collections become complete only at their end event.
    m_complete.push_back(type == YamlNodeType::Null || type == YamlNodeType::Scalar);
    m_sizes.push_back(0);
    return int(m_storage->entries.size() - 1);
}

void Builder::grow(std::size_t size, const yaml_mark_t &mark, const std::string &alias)
{
    // Compares against the remaining budget, which cannot underflow because m_expanded never
    // exceeds the maximum, and cannot overflow as m_expanded + size could. With a budget of 1000,
    // 990 used and size 20: 20 <= 10 fails and the call throws.
    if (size <= m_maxExpandedSize - m_expanded) {
        m_expanded += size;
        return;
    }
    // An empty alias name means the document's own text went over.
    if (alias.empty())
        throw YamlError("the document expands to more than " + std::to_string(m_maxExpandedSize)
                            + " bytes; expected a smaller document",
                        markOf(mark), YamlError::Kind::Limit);
    throw YamlError("alias \"" + alias + "\" takes the document beyond " + std::to_string(m_maxExpandedSize)
                        + " bytes of expanded text (each alias counts at the size of what it refers to, "
                        + std::to_string(size) + " bytes here); expected fewer or smaller aliases",
                    markOf(mark), YamlError::Kind::Limit);
}

void Builder::anchor(const yaml_char_t *name, int index)
{
    if (name)
        m_anchors[text(name)] = index;
}

// A node outside any collection becomes the root; otherwise it joins the innermost open
// collection. Map keys and values arrive in turn, so they alternate in m_items.
void Builder::add(int index)
{
    if (m_open.empty())
        m_root = index;
    else
        m_items.push_back(index);
}

// Consumes events until the first document ends or the stream ends; stream and document start
// events fall to the default case.
int Builder::build()
{
    for (;;) {
        next();
        switch (m_event.type) {
        // Reached directly only when no document came first, such as an empty or comment-only
        // text, so m_root is still -1.
        case YAML_STREAM_END_EVENT:
            return m_root;
        case YAML_DOCUMENT_END_EVENT:
            // One document a text: a second one, or text that is not YAML
            // after the first, is refused rather than left unread.
            if (!m_event.data.document_end.implicit) {
                // After "...", libyaml expects another document's start: say
                // what is wrong with the text instead.
                const yaml_mark_t end = m_event.start_mark;
                try {
                    next();
                } catch (const YamlError &) {
                    // Only the parser's complaint about a missing document start is reworded;
                    // reader and scanner errors in the trailing text keep their own message.
                    if (m_parser.error != YAML_PARSER_ERROR)
                        throw;
                    throw YamlError("text after the end of the document (\"...\" at line " + std::to_string(end.line + 1)
                                        + ") is not allowed; expected nothing after it but comments",
                                    markOf(m_parser.problem_mark));
                }
            } else {
                next();
            }
            if (m_event.type == YAML_DOCUMENT_START_EVENT)
                throw YamlError("a second document begins here; expected one document (nothing after the first)",
                                markOf(m_event.start_mark));
            if (m_event.type != YAML_STREAM_END_EVENT)
                throw YamlError("expected the end of the text after the document", markOf(m_event.start_mark));
            return m_root;
        case YAML_SCALAR_EVENT: {
            const auto &s = m_event.data.scalar;
            std::string value(reinterpret_cast<const char *>(s.value), s.length);
            const std::string tag = text(s.tag);
            // Only an untagged or null-tagged plain scalar spelled as a null becomes Null: "~"
            // does, '~' does not.
            const bool null = s.style == YAML_PLAIN_SCALAR_STYLE && (tag.empty() || tag == YAML_NULL_TAG) && isPlainNull(value);
            const int index = newEntry(null ? YamlNodeType::Null : YamlNodeType::Scalar, m_event.start_mark, s.tag);
            detail::YamlEntry &e = m_storage->entries[std::size_t(index)];
            e.style = styleOf(s.style);
            e.scalar = std::move(value);
            // Every scalar costs its bytes plus kNodeCost, so even empty ones count: "abc" costs 3
            // + kNodeCost.
            m_sizes[std::size_t(index)] = e.scalar.size() + YamlDocument::kNodeCost;
            grow(m_sizes[std::size_t(index)], m_event.start_mark, {});
            anchor(s.anchor, index);
            add(index);
            break;
        }
        case YAML_ALIAS_EVENT: {
            const std::string name = text(m_event.data.alias.anchor);
            const auto it = m_anchors.find(name);
            if (it == m_anchors.end())
                throw YamlError("unknown anchor \"" + name + "\"; expected an alias to an anchor defined before it",
                                markOf(m_event.start_mark));
            // In "&a [*a]" the sequence is anchored but not finished when the alias arrives.
            if (!m_complete[std::size_t(it->second)])
                throw YamlError("alias \"" + name + "\" refers to the node it is part of; expected an alias to a finished node",
                                markOf(m_event.start_mark));
            // Charging the target's full size makes nested aliases multiply: ten aliases to a node
            // of size S cost 10 * S, so a few lines cannot expand into an enormous tree.
            grow(m_sizes[std::size_t(it->second)], m_event.start_mark, name);
            add(it->second);
            break;
        }
        case YAML_SEQUENCE_START_EVENT:
        case YAML_MAPPING_START_EVENT: {
            const bool sequence = m_event.type == YAML_SEQUENCE_START_EVENT;
            // Counts the collections already open, so at most m_maxDepth can be nested.
            if (int(m_open.size()) >= m_maxDepth)
                throw YamlError("nesting deeper than " + std::to_string(m_maxDepth) + " levels; expected less deeply nested lists and mappings",
                                markOf(m_event.start_mark), YamlError::Kind::Limit);
            const int index = newEntry(sequence ? YamlNodeType::Sequence : YamlNodeType::Map, m_event.start_mark,
                                       sequence ? m_event.data.sequence_start.tag : m_event.data.mapping_start.tag);
            // Registered at the start, so an alias inside the collection is reported as
            // self-referring rather than unknown.
            anchor(sequence ? m_event.data.sequence_start.anchor : m_event.data.mapping_start.anchor, index);
            grow(YamlDocument::kNodeCost, m_event.start_mark, {});
            // expandedBefore excludes the charge just made so that the collection's size includes
            // its own kNodeCost.
            m_open.push_back(Open{index, m_items.size(), m_expanded - YamlDocument::kNodeCost});
            break;
        }
        case YAML_SEQUENCE_END_EVENT:
        case YAML_MAPPING_END_EVENT: {
            const Open open = m_open.back();
            m_open.pop_back();
            detail::YamlEntry &e = m_storage->entries[std::size_t(open.index)];
            const std::size_t n = m_items.size() - open.start;
            e.first = m_storage->children.size();
            // Items of a map are key/value pairs, so they are halved.
            e.count = e.type == YamlNodeType::Map ? n / 2 : n;
            // Inner collections copied their items when they closed, so each collection's children
            // form one contiguous slice.
            m_storage->children.insert(m_storage->children.end(), m_items.begin() + std::ptrdiff_t(open.start), m_items.end());
            m_items.resize(open.start);
            m_complete[std::size_t(open.index)] = true;
            // Includes what aliases inside it were charged, so an alias to this node costs the
            // same again.
            m_sizes[std::size_t(open.index)] = m_expanded - open.expandedBefore;
            add(open.index);
            break;
        }
        default:
            break;
        }
    }
}

} // namespace

// With no document, a Null entry at {0, 0} is appended so the caller always receives a node with
// storage.
YamlNode YamlDocument::parse(std::string_view text, int maxDepth, std::size_t maxExpandedSize)
{
    Builder builder(text, maxDepth, maxExpandedSize);
    int root = builder.build();
    std::shared_ptr<detail::YamlStorage> storage = builder.storage();
    if (root < 0) {
        detail::YamlEntry e;
        e.mark = YamlMark{0, 0};
        storage->entries.push_back(std::move(e));
        root = int(storage->entries.size() - 1);
    }
    return YamlNode(std::move(storage), root);
}

YamlNodeType YamlNode::Type() const
{
    // A node without storage, as returned for a missing key or index, reads as Undefined.
    return m_doc ? m_doc->entries[std::size_t(m_index)].type : YamlNodeType::Undefined;
}

const std::string &YamlNode::Scalar() const
{
    if (!m_doc)
        return emptyString();
    const detail::YamlEntry &e = m_doc->entries[std::size_t(m_index)];
    // Collections have no text and return the empty string.
    return e.type == YamlNodeType::Scalar || e.type == YamlNodeType::Null ? e.scalar : emptyString();
}

const std::string &YamlNode::Tag() const { return m_doc ? m_doc->entries[std::size_t(m_index)].tag : emptyString(); }

YamlScalarStyle YamlNode::Style() const
{
    return m_doc ? m_doc->entries[std::size_t(m_index)].style : YamlScalarStyle::Plain;
}

YamlMark YamlNode::Mark() const { return m_doc ? m_doc->entries[std::size_t(m_index)].mark : YamlMark{}; }

std::size_t YamlNode::size() const
{
    if (!m_doc)
        return 0;
    const detail::YamlEntry &e = m_doc->entries[std::size_t(m_index)];
    return e.type == YamlNodeType::Sequence || e.type == YamlNodeType::Map ? e.count : 0;
}

// Keys sit at even positions of the slice and are scanned in order, so with duplicate keys the
// first wins; collection keys never match. A missing key gives a node without storage.
YamlNode YamlNode::operator[](std::string_view key) const
{
    if (!IsMap())
        return {};
    const detail::YamlEntry &e = m_doc->entries[std::size_t(m_index)];
    for (std::size_t i = 0; i < e.count; ++i) {
        const detail::YamlEntry &k = m_doc->entries[std::size_t(m_doc->children[e.first + 2 * i])];
        if ((k.type == YamlNodeType::Scalar || k.type == YamlNodeType::Null) && k.scalar == key)
            return YamlNode(m_doc, m_doc->children[e.first + 2 * i + 1]);
    }
    return {};
}

YamlNode YamlNode::operator[](std::size_t index) const
{
    if (!IsSequence())
        return {};
    const detail::YamlEntry &e = m_doc->entries[std::size_t(m_index)];
    // An out-of-range index gives a node without storage rather than failing.
    if (index >= e.count)
        return {};
    return YamlNode(m_doc, m_doc->children[e.first + index]);
}

YamlIterator YamlNode::begin() const { return YamlIterator(*this, 0); }

// end sits at size(), which is 0 for scalars, so iterating a scalar yields nothing.
YamlIterator YamlNode::end() const { return YamlIterator(*this, size()); }

// Loads at once so dereferencing begin() needs no further step.
YamlIterator::YamlIterator(const YamlNode &owner, std::size_t position) : m_owner(owner), m_position(position) { load(); }

YamlIterator &YamlIterator::operator++()
{
    ++m_position;
    load();
    return *this;
}

void YamlIterator::load()
{
    // Cleared first, so an iterator at or past the end holds an empty value.
    m_value = YamlIteratorValue{};
    if (m_position >= m_owner.size())
        return;
    const auto &doc = m_owner.m_doc;
    const detail::YamlEntry &e = doc->entries[std::size_t(m_owner.m_index)];
    if (e.type == YamlNodeType::Sequence) {
        // For sequences the item is the value itself, stored in its YamlNode base.
        static_cast<YamlNode &>(m_value) = YamlNode(doc, doc->children[e.first + m_position]);
    } else {
        // For maps first and second hold the key and the value of pair m_position.
        m_value.first = YamlNode(doc, doc->children[e.first + 2 * m_position]);
        m_value.second = YamlNode(doc, doc->children[e.first + 2 * m_position + 1]);
    }
}

} // namespace qv::pe

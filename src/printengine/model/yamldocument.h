#pragma once

// A small immutable YAML node tree read with libyaml's event parser. Nodes keep
// their place in the text, mappings keep every key in order (duplicates too),
// anchors and aliases are resolved, and nesting is limited. An alias shares
// its node rather than copying it, but counts at its full size against a
// budget of expanded text, so a reader walking the tree never meets more than
// the budget however the aliases nest.

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qv::pe {

//! A 0-based place in the text; line -1 for a node that is not there.
struct YamlMark
{
    int line = -1;
    int column = -1;
};

enum class YamlNodeType { Undefined, Null, Scalar, Sequence, Map };

enum class YamlScalarStyle { Plain, SingleQuoted, DoubleQuoted, Literal, Folded };

//! Raised when the text is not YAML the document can hold; line and column are 0-based.
class YamlError : public std::runtime_error
{
public:
    //! Syntax: the text is not YAML (or holds more than one document).
    //! Limit: well-formed YAML beyond a bound of the reader (nesting, expanded size).
    enum class Kind { Syntax, Limit };

    YamlError(const std::string &message, YamlMark mark, Kind kind = Kind::Syntax)
        : std::runtime_error(message), m_mark(mark), m_kind(kind)
    {
    }
    YamlMark mark() const { return m_mark; }
    Kind kind() const { return m_kind; }

private:
    YamlMark m_mark;
    Kind m_kind;
};

namespace detail {
struct YamlStorage;
}

class YamlIterator;

//! A cheap handle on one node of a YamlDocument; it keeps the document alive.
class YamlNode
{
public:
    YamlNode() = default;

    YamlNodeType Type() const;
    bool IsDefined() const { return Type() != YamlNodeType::Undefined; }
    bool IsNull() const { return Type() == YamlNodeType::Null; }
    bool IsScalar() const { return Type() == YamlNodeType::Scalar; }
    bool IsSequence() const { return Type() == YamlNodeType::Sequence; }
    bool IsMap() const { return Type() == YamlNodeType::Map; }
    explicit operator bool() const { return IsDefined(); }
    bool operator!() const { return !IsDefined(); }

    //! The text of a scalar (also of a null one: "", "~", "null"); empty for other nodes.
    const std::string &Scalar() const;
    //! The explicit tag as written after resolving handles; empty when there is none.
    const std::string &Tag() const;
    YamlScalarStyle Style() const;
    YamlMark Mark() const;

    //! Items of a sequence, pairs of a mapping, otherwise 0.
    std::size_t size() const;
    //! The value of the first key with this text; undefined when absent or not a mapping.
    YamlNode operator[](std::string_view key) const;
    //! An item of a sequence; undefined when out of range or not a sequence.
    YamlNode operator[](std::size_t index) const;

    YamlIterator begin() const;
    YamlIterator end() const;

    //! Whether both handles name the same node of the same document.
    bool is(const YamlNode &other) const { return m_doc == other.m_doc && m_index == other.m_index; }

private:
    friend class YamlDocument;
    friend class YamlIterator;
    YamlNode(std::shared_ptr<const detail::YamlStorage> doc, int index) : m_doc(std::move(doc)), m_index(index) {}

    std::shared_ptr<const detail::YamlStorage> m_doc;
    int m_index = -1;
};

//! What iterating gives: the item itself for a sequence, first/second for a mapping.
struct YamlIteratorValue : YamlNode
{
    YamlNode first;
    YamlNode second;
};

class YamlIterator
{
public:
    const YamlIteratorValue &operator*() const { return m_value; }
    const YamlIteratorValue *operator->() const { return &m_value; }
    YamlIterator &operator++();
    bool operator==(const YamlIterator &other) const { return m_position == other.m_position; }
    bool operator!=(const YamlIterator &other) const { return !(*this == other); }

private:
    friend class YamlNode;
    YamlIterator(const YamlNode &owner, std::size_t position);
    void load();

    YamlNode m_owner;
    std::size_t m_position = 0;
    YamlIteratorValue m_value;
};

class YamlDocument
{
public:
    static constexpr int kDefaultMaxDepth = 256;
    //! Bytes of expanded text a document may bring, each alias counted at the
    //! size of what it refers to.
    static constexpr std::size_t kDefaultMaxExpandedSize = std::size_t(64) << 20;
    //! What every node costs in the expanded size besides its text.
    static constexpr std::size_t kNodeCost = 16;

    //! Reads the one document of \a text; throws YamlError. An empty text gives
    //! a null root. A second document, or anything but the end after the
    //! first, is refused at its place, as is an alias that takes the expanded
    //! size (scalar bytes plus kNodeCost a node) beyond \a maxExpandedSize.
    static YamlNode parse(std::string_view text, int maxDepth = kDefaultMaxDepth,
                          std::size_t maxExpandedSize = kDefaultMaxExpandedSize);
};

} // namespace qv::pe

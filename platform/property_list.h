// PropertyList: a property list read from its XML form (libplist), and
// read-only views of its values.
//
// A `PropertyListNode` is a view into the document that made it and is valid
// only while that document lives. Asking a node for a kind it is not gives
// none (or no items), so a reader walks an unknown document without checks
// of its own. A document and its views are used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class PropertyListNode {
public:
    bool is_array() const;
    bool is_dictionary() const;

    // The value of a boolean, integer or string node.
    std::optional<bool> boolean() const;
    std::optional<std::uint64_t> integer() const;
    std::optional<std::string> string() const;

    // The elements of an array, in order; empty for any other node.
    std::vector<PropertyListNode> items() const;
    // The value under `key` of a dictionary.
    std::optional<PropertyListNode> member(std::string const& key) const;

private:
    friend class PropertyList;
    explicit PropertyListNode(void* node)
        : m_node(node)
    {
    }

    void* m_node;
};

class PropertyList {
public:
    // None when the text is not a property list in XML form.
    static std::optional<PropertyList> from_xml(std::string_view text);

    PropertyListNode root() const { return PropertyListNode(m_root.get()); }

private:
    struct Free {
        void operator()(void* node) const;
    };
    explicit PropertyList(void* root)
        : m_root(root)
    {
    }

    std::unique_ptr<void, Free> m_root;
};

}

/*
 * Wraps libplist: from_xml parses text into a tree that PropertyList owns, and PropertyListNode
 * reads it through borrowed pointers. The accessors check the node's type before calling the
 * matching libplist getter, so a wrong kind ends in an empty result.
 */
#include "platform/property_list.h"

#include <limits>

#include <plist/plist.h>

namespace platform {

namespace {

plist_type type_of(void* node)
{
    // A null node counts as PLIST_NONE, so it fails every kind check below.
    return node ? plist_get_node_type(static_cast<plist_t>(node)) : PLIST_NONE;
}

}

void PropertyList::Free::operator()(void* node) const
{
    // Freeing the root frees the whole tree, which is why views must not outlive the document.
    plist_free(static_cast<plist_t>(node));
}

std::optional<PropertyList> PropertyList::from_xml(std::string_view text)
{
    // libplist takes a 32-bit length; without this bound the cast below would cut a longer text
    // short.
    if (text.empty() || text.size() > std::numeric_limits<uint32_t>::max())
        return std::nullopt;
    plist_t root = nullptr;
    plist_from_xml(text.data(), static_cast<uint32_t>(text.size()), &root);
    if (!root)
        return std::nullopt;
    return PropertyList(root);
}

bool PropertyListNode::is_array() const
{
    return type_of(m_node) == PLIST_ARRAY;
}

bool PropertyListNode::is_dictionary() const
{
    return type_of(m_node) == PLIST_DICT;
}

std::optional<bool> PropertyListNode::boolean() const
{
    if (type_of(m_node) != PLIST_BOOLEAN)
        return std::nullopt;
    uint8_t value = 0;
    plist_get_bool_val(static_cast<plist_t>(m_node), &value);
    return value != 0;
}

std::optional<std::uint64_t> PropertyListNode::integer() const
{
    if (type_of(m_node) != PLIST_UINT)
        return std::nullopt;
    uint64_t value = 0;
    plist_get_uint_val(static_cast<plist_t>(m_node), &value);
    return value;
}

std::optional<std::string> PropertyListNode::string() const
{
    if (type_of(m_node) != PLIST_STRING)
        return std::nullopt;
    uint64_t length = 0;
    char const* bytes = plist_get_string_ptr(static_cast<plist_t>(m_node), &length);
    if (!bytes)
        return std::nullopt;
    // The bytes belong to the node, so they are copied by length and the result outlives the
    // document.
    return std::string(bytes, length);
}

std::vector<PropertyListNode> PropertyListNode::items() const
{
    std::vector<PropertyListNode> items;
    if (!is_array())
        return items;
    uint32_t const count = plist_array_get_size(static_cast<plist_t>(m_node));
    items.reserve(count);
    for (uint32_t index = 0; index < count; ++index)
        items.push_back(PropertyListNode(plist_array_get_item(static_cast<plist_t>(m_node), index)));
    return items;
}

std::optional<PropertyListNode> PropertyListNode::member(std::string const& key) const
{
    if (!is_dictionary())
        return std::nullopt;
    // The dictionary keeps ownership of the value: it is wrapped as a view and must not be freed
    // here.
    plist_t value = plist_dict_get_item(static_cast<plist_t>(m_node), key.c_str());
    if (!value)
        return std::nullopt;
    return PropertyListNode(value);
}

}

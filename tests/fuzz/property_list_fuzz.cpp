// Any bytes as the keyboard registry's property list (what `ioreg -a`
// prints). Reading never fails but by answering none; a document that
// reads walks to its leaves without a node answering two kinds; and a
// conflict message is the documented sentence naming a known modifier.
#include "desktop/globe_shortcut/modifier_mapping.h"
#include "platform/property_list.h"
#include "tests/fuzz/fuzz_check.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

constexpr std::array kKeys {
    "SupportsGlobeKey", "HIDEventServiceProperties", "HIDKeyboardModifierMappingPairs",
    "HIDKeyboardModifierMappingSrc", "HIDKeyboardModifierMappingDst", "Product",
};

constexpr std::array kTargetNames { "大写锁定键", "Control 键", "Shift 键", "Option 键", "Command 键", "其他修饰键" };

void walk(platform::PropertyListNode const& node, int depth, size_t& budget)
{
    if (budget == 0 || depth > 64)
        return;
    --budget;
    int kinds = 0;
    kinds += node.is_array();
    kinds += node.is_dictionary();
    kinds += node.boolean().has_value();
    kinds += node.integer().has_value();
    kinds += node.string().has_value();
    fuzz::check(kinds <= 1);
    if (!node.is_array())
        fuzz::check(node.items().empty());
    if (!node.is_dictionary())
        fuzz::check(!node.member("Product").has_value());
    for (auto const& item : node.items())
        walk(item, depth + 1, budget);
    for (auto const* key : kKeys) {
        if (auto member = node.member(key))
            walk(*member, depth + 1, budget);
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::string_view const text(reinterpret_cast<char const*>(data), size);
    if (auto list = platform::PropertyList::from_xml(text)) {
        size_t budget = 10000;
        walk(list->root(), 0, budget);
    }

    auto const message = desktop::modifier_mapping_conflict_in(text);
    if (!message)
        return 0;
    fuzz::check(message->starts_with("检测到“"));
    bool names_target = false;
    for (auto const* name : kTargetNames)
        names_target = names_target || message->find(std::string("地球键改成了“") + name + "”。") != std::string::npos;
    fuzz::check(names_target);
    return 0;
}

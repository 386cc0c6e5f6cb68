/*
 * Finds a keyboard whose modifier settings send the Globe key elsewhere and words the warning for
 * the user. modifier_mapping_conflict_message fetches the registry listing and hands it to
 * modifier_mapping_conflict_in, which parses it and puts the keyboards through remapped_target one
 * by one, stopping at the first conflict. Data that is absent or of an unexpected kind counts as
 * no conflict.
 */
#include "desktop/globe_shortcut/modifier_mapping.h"

#include "platform/property_list.h"

#include <cstdint>
#include <fmt/format.h>

namespace desktop {

namespace {

// HID usages as page × 2^32 + usage.
constexpr std::uint64_t kGlobeUsage = 0xFF0100000003;
// By that formula this is page 0xFF, usage 3, while the Globe usage above is page 0xFF01, usage 3.
constexpr std::uint64_t kFnUsage = 0xFF00000003;

char const* target_name(std::uint64_t target)
{
    // Two usages that lie 4 apart share a name, such as 0x7000000E0 and 0x7000000E4. A target
    // outside the table gets a general name, so the message can be formed for it too.
    switch (target) {
    case 0x700000039:
        return "大写锁定键";
    case 0x7000000E0:
    case 0x7000000E4:
        return "Control 键";
    case 0x7000000E1:
    case 0x7000000E5:
        return "Shift 键";
    case 0x7000000E2:
    case 0x7000000E6:
        return "Option 键";
    case 0x7000000E3:
    case 0x7000000E7:
        return "Command 键";
    default:
        return "其他修饰键";
    }
}

std::optional<std::uint64_t> integer_member(platform::PropertyListNode const& node, std::string const& key)
{
    auto member = node.member(key);
    return member ? member->integer() : std::nullopt;
}

// Where this keyboard's Globe key now leads, when its settings moved it
// away from the Globe or Fn usage.
std::optional<std::uint64_t> remapped_target(platform::PropertyListNode const& keyboard)
{
    auto supports = keyboard.member("SupportsGlobeKey");
    if (!supports || supports->boolean() != true)
        return std::nullopt;
    auto service = keyboard.member("HIDEventServiceProperties");
    auto pairs = service ? service->member("HIDKeyboardModifierMappingPairs") : std::nullopt;
    if (!pairs || !pairs->is_array())
        return std::nullopt;

    // A later pair of the same source overrides an earlier one.
    std::optional<std::uint64_t> globe;
    std::optional<std::uint64_t> fn;
    for (auto const& pair : pairs->items()) {
        auto from = integer_member(pair, "HIDKeyboardModifierMappingSrc");
        auto to = integer_member(pair, "HIDKeyboardModifierMappingDst");
        // A pair lacking either number is passed over and the remaining pairs still count.
        if (!from || !to)
            continue;
        if (from.value() == kGlobeUsage)
            globe = to;
        else if (from.value() == kFnUsage)
            fn = to;
    }
    // A mapping of the Globe usage outranks one of the Fn usage even when it leads back to the key
    // itself: with Globe to Globe and Fn to 0x7000000E0, target is the Globe usage and no conflict
    // is reported.
    auto target = globe ? globe : fn;
    if (!target || *target == kGlobeUsage || *target == kFnUsage)
        return std::nullopt;
    return target;
}

std::string keyboard_name(platform::PropertyListNode const& keyboard)
{
    auto product = keyboard.member("Product");
    auto name = product ? product->string() : std::nullopt;
    return name ? std::move(*name) : std::string("当前键盘");
}

}

std::optional<std::string> modifier_mapping_conflict_in(std::string_view registry_plist)
{
    auto list = platform::PropertyList::from_xml(registry_plist);
    if (!list || !list->root().is_array())
        return std::nullopt;
    for (auto const& keyboard : list->root().items()) {
        if (!keyboard.is_dictionary())
            continue;
        if (auto target = remapped_target(keyboard)) {
            return fmt::format("检测到“{}”的 macOS“修饰键”设置把 🌐 地球键改成了“{}”。此时它已不再是地球键，Zorvane 无法可靠接管，而且可能触发输入法切换。请打开“系统设置 → 键盘 → 键盘快捷键 → 修饰键”，把地球键设回“🌐 地球键”，然后点击“重新检查”。",
                keyboard_name(keyboard), target_name(*target));
        }
    }
    return std::nullopt;
}

std::optional<std::string> modifier_mapping_conflict_message(platform::CommandRunner* commands)
{
    if (!commands)
        return std::nullopt;
    auto output = commands->output_of("ioreg", { "-r", "-c", "AppleHIDKeyboardEventDriverV2", "-a" });
    if (!output)
        return std::nullopt;
    return modifier_mapping_conflict_in(*output);
}

}

// Builders of I/O-registry output as `ioreg -r -c … -a` prints it: an XML
// property list whose root array holds one dictionary per keyboard driver.
#pragma once

#include <cstdint>
#include <fmt/format.h>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace globe_test {

inline constexpr std::uint64_t kGlobe = 0xFF0100000003;
inline constexpr std::uint64_t kFn = 0xFF00000003;
inline constexpr std::uint64_t kCapsLock = 0x700000039;

inline std::string mapping_pair(std::uint64_t source, std::uint64_t destination)
{
    return fmt::format("<dict><key>HIDKeyboardModifierMappingDst</key><integer>{}</integer>"
                       "<key>HIDKeyboardModifierMappingSrc</key><integer>{}</integer></dict>",
        destination, source);
}

struct Keyboard {
    std::optional<std::string> product { "Magic Keyboard" };
    // The XML value under "SupportsGlobeKey", or none for no such key.
    std::optional<std::string> supports_globe { "<true/>" };
    std::vector<std::string> pairs;
    // More keys and values, as raw XML.
    std::string extra;
};

inline std::string keyboard_entry(Keyboard const& keyboard)
{
    std::string entry = "<dict><key>IOClass</key><string>AppleHIDKeyboardEventDriverV2</string>";
    if (keyboard.product)
        entry += fmt::format("<key>Product</key><string>{}</string>", *keyboard.product);
    if (keyboard.supports_globe)
        entry += fmt::format("<key>SupportsGlobeKey</key>{}", *keyboard.supports_globe);
    entry += keyboard.extra;
    entry += "<key>HIDEventServiceProperties</key><dict><key>HIDKeyboardModifierMappingPairs</key><array>";
    for (auto const& pair : keyboard.pairs)
        entry += pair;
    entry += "</array></dict></dict>";
    return entry;
}

inline std::string registry_plist(std::vector<std::string> const& entries)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                       "<plist version=\"1.0\">\n<array>\n";
    for (auto const& entry : entries)
        text += entry + "\n";
    return text + "</array>\n</plist>\n";
}

inline std::string registry_plist(std::vector<Keyboard> const& keyboards)
{
    std::vector<std::string> entries;
    for (auto const& keyboard : keyboards)
        entries.push_back(keyboard_entry(keyboard));
    return registry_plist(entries);
}

// The sentence for a keyboard's Globe key turned into `target`.
inline std::string conflict_sentence(std::string_view keyboard, std::string_view target)
{
    return fmt::format("检测到“{}”的 macOS“修饰键”设置把 🌐 地球键改成了“{}”。此时它已不再是地球键，Zorvane 无法可靠接管，而且可能触发输入法切换。请打开“系统设置 → 键盘 → 键盘快捷键 → 修饰键”，把地球键设回“🌐 地球键”，然后点击“重新检查”。", keyboard, target);
}

}

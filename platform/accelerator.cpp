/*
 * Turns chord text into an Accelerator and an Accelerator into a short label, using two constant
 * tables. The parser cuts the text at each plus sign and looks a part up as a modifier first and a
 * key second, filling two modifier sets side by side: one as named, one as held. Labels and the
 * duplicate check use the named set, while chord() takes the held one. Key names and KeyCode
 * values convert through a shared index, so table order matters.
 */
#include "platform/accelerator.h"

#include <array>
#include <optional>

#include <fmt/format.h>

namespace platform {

namespace {

// Slot i names the KeyCode with value i: KeyA is 0, Digit0 is 26, F1 is 36. A new key goes at the
// same place in both lists.
constexpr std::array<std::string_view, kKeyCodeCount> kKeyNames {
    "KeyA", "KeyB", "KeyC", "KeyD", "KeyE", "KeyF", "KeyG", "KeyH", "KeyI", "KeyJ", "KeyK", "KeyL", "KeyM",
    "KeyN", "KeyO", "KeyP", "KeyQ", "KeyR", "KeyS", "KeyT", "KeyU", "KeyV", "KeyW", "KeyX", "KeyY", "KeyZ",
    "Digit0", "Digit1", "Digit2", "Digit3", "Digit4", "Digit5", "Digit6", "Digit7", "Digit8", "Digit9",
    "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12",
    "F13", "F14", "F15", "F16", "F17", "F18", "F19", "F20", "F21", "F22", "F23", "F24",
    "Space", "Enter", "Tab", "Escape", "Backspace", "Delete", "Insert",
    "Home", "End", "PageUp", "PageDown", "ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight",
    "Minus", "Equal", "BracketLeft", "BracketRight", "Backslash", "Semicolon", "Quote",
    "Backquote", "Comma", "Period", "Slash",
    "Numpad0", "Numpad1", "Numpad2", "Numpad3", "Numpad4", "Numpad5", "Numpad6", "Numpad7", "Numpad8", "Numpad9",
    "NumpadAdd", "NumpadSubtract", "NumpadMultiply", "NumpadDivide", "NumpadDecimal", "NumpadEnter",
    "PrintScreen", "ScrollLock", "Pause",
};
// A name left out would leave the last slot empty and fail this check; two swapped names in the
// middle would pass it.
static_assert(kKeyNames.back() == "Pause", "one name per KeyCode, in enumerator order");

struct ModifierName {
    std::string_view name;
    Modifier named;
    Modifier held;
};

// The Command modifier has no key of its own on a PC keyboard; Control does
// its job (copy, paste, shortcuts), so that is what the keyboard holds.
constexpr std::array<ModifierName, 7> kModifierNames { {
    { "CommandOrControl", Modifier::Super, Modifier::Control },
    { "Command", Modifier::Super, Modifier::Control },
    { "Super", Modifier::Super, Modifier::Super },
    { "Control", Modifier::Control, Modifier::Control },
    { "Alt", Modifier::Alt, Modifier::Alt },
    { "Option", Modifier::Alt, Modifier::Alt },
    { "Shift", Modifier::Shift, Modifier::Shift },
} };

// Folds only A to Z and ignores the locale; other bytes, such as those of non-ASCII text, must
// match exactly.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

std::string_view trim_blanks(std::string_view text)
{
    auto is_blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && is_blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::optional<ModifierName> find_modifier(std::string_view name)
{
    for (auto const& entry : kModifierNames) {
        if (equals_ignoring_ascii_case(entry.name, name))
            return entry;
    }
    return std::nullopt;
}

std::optional<KeyCode> find_key(std::string_view name)
{
    for (size_t i = 0; i < kKeyNames.size(); ++i) {
        if (equals_ignoring_ascii_case(kKeyNames[i], name))
            return static_cast<KeyCode>(i);
    }
    return std::nullopt;
}

}

// The key must be a real enumerator, as the index is not checked.
std::string_view key_code_name(KeyCode key)
{
    return kKeyNames[static_cast<size_t>(key)];
}

// For "CommandOrControl+Shift+Space" the named set ends as Super and Shift, the held set as
// Control and Shift, and the key as Space.
core::ErrorOr<Accelerator> parse_accelerator(std::string_view text)
{
    if (trim_blanks(text).empty())
        return std::unexpected(core::Error::message("快捷键为空"));

    Accelerator accelerator;
    std::optional<std::string_view> key_name;
    std::string_view rest = text;
    while (true) {
        size_t plus = rest.find('+');
        // Without another plus, find gives npos and substr takes the whole remainder as the last
        // part.
        std::string_view part = trim_blanks(rest.substr(0, plus));
        // Catches "Control++KeyA" and also "Control+", whose remainder after the plus is empty.
        if (part.empty())
            return std::unexpected(core::Error::message("快捷键中有空的部分"));

        if (auto modifier = find_modifier(part)) {
            // Compared by named modifier: "Alt+Option+KeyA" is refused as a repeat, while
            // "Command+Control+KeyA" passes with Control held once.
            if (accelerator.modifiers.has(modifier->named))
                return std::unexpected(core::Error::message(fmt::format("修饰键“{}”重复", part)));
            accelerator.modifiers.add(modifier->named);
            accelerator.held_modifiers.add(modifier->held);
        } else if (auto key = find_key(part)) {
            if (key_name)
                return std::unexpected(core::Error::message(fmt::format("快捷键只能有一个主键：“{}”和“{}”", *key_name, part)));
            key_name = part;
            accelerator.key = *key;
        } else {
            return std::unexpected(core::Error::message(fmt::format("未知的键名“{}”", part)));
        }

        if (plus == std::string_view::npos)
            break;
        rest.remove_prefix(plus + 1);
    }
    // Reached by text made of modifiers alone, such as "Control+Shift".
    if (!key_name)
        return std::unexpected(core::Error::message("快捷键缺少主键"));
    return accelerator;
}

std::string accelerator_label(Accelerator const& accelerator)
{
    std::string label;
    constexpr std::array<std::pair<Modifier, std::string_view>, 4> signs { {
        { Modifier::Super, "⌘" },
        { Modifier::Control, "⌃" },
        { Modifier::Alt, "⌥" },
        { Modifier::Shift, "⇧" },
    } };
    for (auto const& [modifier, sign] : signs) {
        if (accelerator.modifiers.has(modifier))
            label += sign;
    }
    std::string_view name = key_code_name(accelerator.key);
    // "KeyA" becomes "A" and "Digit1" becomes "1"; "Numpad1" keeps its full name, which tells it
    // from the digit row.
    if (name.size() >= 3 && name.starts_with("Key"))
        name.remove_prefix(3);
    else if (name.size() >= 5 && name.starts_with("Digit"))
        name.remove_prefix(5);
    label += name;
    return label;
}

}

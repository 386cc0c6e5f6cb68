// Accelerator: a keyboard chord written as text, such as
// "CommandOrControl+Shift+Space", and its parser.
//
// Grammar: names joined by "+", each name matched ignoring ASCII letter
// case and the spaces or tabs around it, in any order; exactly one key name
// and any set of distinct modifier names. Modifiers: "CommandOrControl",
// "Command" and "Super" (the Command modifier, ⌘), "Control" (⌃), "Alt" and
// "Option" (⌥), "Shift" (⇧). Keys: the key-code names "KeyA".."KeyZ",
// "Digit0".."Digit9", "F1".."F24", "Space", "Enter", "Escape", "ArrowUp"
// and the rest of `KeyCode`.
//
// An accelerator keeps the modifiers as they were named (for labels and the
// "has a modifier" rule) and, apart from them, the modifiers the keyboard
// really holds on this system: "CommandOrControl" and "Command" are held as
// Control on Linux, while "Super" stays the Super key. Two accelerators
// that hold the same keys are the same chord.
//
// Pure functions of their arguments; any thread.
#pragma once

#include "core/error.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace platform {

enum class Modifier : std::uint8_t {
    Super = 1 << 0,
    Control = 1 << 1,
    Alt = 1 << 2,
    Shift = 1 << 3,
};

class ModifierSet {
public:
    constexpr ModifierSet() = default;
    constexpr ModifierSet(std::initializer_list<Modifier> modifiers)
    {
        for (Modifier modifier : modifiers)
            m_bits |= static_cast<std::uint8_t>(modifier);
    }

    constexpr bool has(Modifier modifier) const { return (m_bits & static_cast<std::uint8_t>(modifier)) != 0; }
    constexpr bool empty() const { return m_bits == 0; }
    constexpr void add(Modifier modifier) { m_bits |= static_cast<std::uint8_t>(modifier); }
    constexpr std::uint8_t bits() const { return m_bits; }

    constexpr bool operator==(ModifierSet const&) const = default;

private:
    std::uint8_t m_bits { 0 };
};

// The keys an accelerator may end in. Lock keys (Caps Lock, Num Lock) are
// not among them: their state is ignored when a chord is matched.
enum class KeyCode : std::uint8_t {
    KeyA, KeyB, KeyC, KeyD, KeyE, KeyF, KeyG, KeyH, KeyI, KeyJ, KeyK, KeyL, KeyM,
    KeyN, KeyO, KeyP, KeyQ, KeyR, KeyS, KeyT, KeyU, KeyV, KeyW, KeyX, KeyY, KeyZ,
    Digit0, Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    F13, F14, F15, F16, F17, F18, F19, F20, F21, F22, F23, F24,
    Space, Enter, Tab, Escape, Backspace, Delete, Insert,
    Home, End, PageUp, PageDown, ArrowUp, ArrowDown, ArrowLeft, ArrowRight,
    Minus, Equal, BracketLeft, BracketRight, Backslash, Semicolon, Quote,
    Backquote, Comma, Period, Slash,
    Numpad0, Numpad1, Numpad2, Numpad3, Numpad4, Numpad5, Numpad6, Numpad7, Numpad8, Numpad9,
    NumpadAdd, NumpadSubtract, NumpadMultiply, NumpadDivide, NumpadDecimal, NumpadEnter,
    PrintScreen, ScrollLock, Pause,
};

inline constexpr std::size_t kKeyCodeCount = static_cast<std::size_t>(KeyCode::Pause) + 1;

// The name as accelerators spell it: "KeyA", "Digit1", "Space", "ArrowUp".
std::string_view key_code_name(KeyCode key);

// The keys the keyboard holds down: what two accelerators must share to be
// one chord.
struct Chord {
    ModifierSet modifiers;
    KeyCode key { KeyCode::Space };

    bool operator==(Chord const&) const = default;
};

struct Accelerator {
    ModifierSet modifiers; // as named: "Command" and "CommandOrControl" are Super
    ModifierSet held_modifiers; // as held on this system
    KeyCode key { KeyCode::Space };

    Chord chord() const { return { held_modifiers, key }; }
    bool operator==(Accelerator const&) const = default;
};

// The accelerator, or an error whose text names what is wrong ("未知的键名“Foo”").
[[nodiscard]] core::ErrorOr<Accelerator> parse_accelerator(std::string_view text);

// The short label: ⌘ ⌃ ⌥ ⇧ for the modifiers that are present, in that
// order, then the key's name without a leading "Key" or "Digit":
// "CommandOrControl+Shift+Space" gives "⌘⇧Space", "Alt+KeyA" gives "⌥A".
std::string accelerator_label(Accelerator const& accelerator);

}

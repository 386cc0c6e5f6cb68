/*
 * Translates key names and modifiers into the numbers X11 works with. The keysym table is built
 * and checked at compile time, so x11_keysym is a plain array lookup. The modifier bits depend on
 * the keyboard, so read scans the server's modifier mapping for them, and mask_of then combines
 * the stored bits without asking the server again.
 */
#include "platform/linux/x11_keymap.h"

#include <array>
#include <utility>

#include <X11/XKBlib.h>
#include <X11/keysym.h>

namespace platform {

namespace {

constexpr std::array<KeySym, kKeyCodeCount> build_keysyms()
{
    // Zero-filled, and zero is NoSymbol, so a key that the loops and the table below miss stays
    // recognisable to every_key_has_a_keysym.
    std::array<KeySym, kKeyCodeCount> keysyms {};
    auto at = [&](KeyCode key) -> KeySym& { return keysyms[static_cast<size_t>(key)]; };
    // Each range relies on the enumerators following one another in the same order as the keysyms:
    // i = 2 puts XK_c two slots after KeyA.
    for (int i = 0; i < 26; ++i)
        at(static_cast<KeyCode>(static_cast<int>(KeyCode::KeyA) + i)) = XK_a + i;
    for (int i = 0; i < 10; ++i) {
        at(static_cast<KeyCode>(static_cast<int>(KeyCode::Digit0) + i)) = XK_0 + i;
        at(static_cast<KeyCode>(static_cast<int>(KeyCode::Numpad0) + i)) = XK_KP_0 + i;
    }
    for (int i = 0; i < 24; ++i)
        at(static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + i)) = XK_F1 + i;

    constexpr std::pair<KeyCode, KeySym> named[] {
        { KeyCode::Space, XK_space },
        { KeyCode::Enter, XK_Return },
        { KeyCode::Tab, XK_Tab },
        { KeyCode::Escape, XK_Escape },
        { KeyCode::Backspace, XK_BackSpace },
        { KeyCode::Delete, XK_Delete },
        { KeyCode::Insert, XK_Insert },
        { KeyCode::Home, XK_Home },
        { KeyCode::End, XK_End },
        { KeyCode::PageUp, XK_Page_Up },
        { KeyCode::PageDown, XK_Page_Down },
        { KeyCode::ArrowUp, XK_Up },
        { KeyCode::ArrowDown, XK_Down },
        { KeyCode::ArrowLeft, XK_Left },
        { KeyCode::ArrowRight, XK_Right },
        { KeyCode::Minus, XK_minus },
        { KeyCode::Equal, XK_equal },
        { KeyCode::BracketLeft, XK_bracketleft },
        { KeyCode::BracketRight, XK_bracketright },
        { KeyCode::Backslash, XK_backslash },
        { KeyCode::Semicolon, XK_semicolon },
        { KeyCode::Quote, XK_apostrophe },
        { KeyCode::Backquote, XK_grave },
        { KeyCode::Comma, XK_comma },
        { KeyCode::Period, XK_period },
        { KeyCode::Slash, XK_slash },
        { KeyCode::NumpadAdd, XK_KP_Add },
        { KeyCode::NumpadSubtract, XK_KP_Subtract },
        { KeyCode::NumpadMultiply, XK_KP_Multiply },
        { KeyCode::NumpadDivide, XK_KP_Divide },
        { KeyCode::NumpadDecimal, XK_KP_Decimal },
        { KeyCode::NumpadEnter, XK_KP_Enter },
        { KeyCode::PrintScreen, XK_Print },
        { KeyCode::ScrollLock, XK_Scroll_Lock },
        { KeyCode::Pause, XK_Pause },
    };
    for (auto const& [key, keysym] : named)
        at(key) = keysym;
    return keysyms;
}

constexpr auto kKeysyms = build_keysyms();

constexpr bool every_key_has_a_keysym()
{
    for (KeySym keysym : kKeysyms) {
        if (keysym == NoSymbol)
            return false;
    }
    return true;
}
static_assert(every_key_has_a_keysym(), "a KeyCode without a keysym could never be grabbed");

}

// The index is unchecked: key must be an enumerator below kKeyCodeCount.
KeySym x11_keysym(KeyCode key)
{
    return kKeysyms[static_cast<size_t>(key)];
}

X11ModifierMasks X11ModifierMasks::read(Display* display)
{
    X11ModifierMasks masks;
    XModifierKeymap* map = XGetModifierMapping(display);
    if (map == nullptr)
        return masks;
    unsigned found_alt = 0;
    unsigned found_super = 0;
    unsigned found_num_lock = 0;
    // Rows 0..2 are Shift, Lock and Control; Mod1..Mod5 are where these
    // keys may be put.
    for (int row = 3; row < 8; ++row) {
        // The map is one flat array with max_keypermod slots per row: with 4 slots, row 3 (Mod1)
        // is entries 12 to 15.
        for (int column = 0; column < map->max_keypermod; ++column) {
            ::KeyCode code = map->modifiermap[row * map->max_keypermod + column];
            // Zero marks an unused slot, not a key.
            if (code == 0)
                continue;
            KeySym keysym = XkbKeycodeToKeysym(display, code, 0, 0);
            // Row numbers equal bit positions in the modifier mask: row 3 gives 8, which is
            // Mod1Mask, and row 6 gives 64, Mod4Mask.
            unsigned bit = 1u << row;
            // Meta counts as Alt. The lowest row wins: once a bit is found, a key on a later row
            // adds nothing, so each result stays a single bit.
            if (keysym == XK_Alt_L || keysym == XK_Alt_R || keysym == XK_Meta_L || keysym == XK_Meta_R)
                found_alt |= found_alt == 0 ? bit : 0;
            else if (keysym == XK_Super_L || keysym == XK_Super_R)
                found_super |= found_super == 0 ? bit : 0;
            else if (keysym == XK_Num_Lock)
                found_num_lock |= found_num_lock == 0 ? bit : 0;
        }
    }
    XFreeModifiermap(map);
    if (found_alt != 0)
        masks.alt = found_alt;
    if (found_super != 0)
        masks.super = found_super;
    masks.num_lock = found_num_lock;
    return masks;
}

// With Alt on Mod1, Control and Alt give 4 | 8 = 12. Num Lock's bit is not added here.
unsigned X11ModifierMasks::mask_of(ModifierSet modifiers) const
{
    unsigned mask = 0;
    if (modifiers.has(Modifier::Shift))
        mask |= ShiftMask;
    if (modifiers.has(Modifier::Control))
        mask |= ControlMask;
    if (modifiers.has(Modifier::Alt))
        mask |= alt;
    if (modifiers.has(Modifier::Super))
        mask |= super;
    return mask;
}

}

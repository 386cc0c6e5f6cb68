// The X11 side of accelerators: key names to keysyms, and modifiers to the
// modifier-mask bits of the connected keyboard.
//
// `x11_keysym` is pure. `X11ModifierMasks::read` asks the server for its
// modifier mapping, on the thread that uses the connection.
#pragma once

#include "platform/accelerator.h"

#include <X11/Xlib.h>

namespace platform {

KeySym x11_keysym(KeyCode key);

struct X11ModifierMasks {
    unsigned alt { Mod1Mask };
    unsigned super { Mod4Mask };
    unsigned num_lock { Mod2Mask };

    // Where Alt, Super and Num Lock sit in the server's modifier mapping;
    // the usual bits for any of them the mapping does not hold.
    static X11ModifierMasks read(Display* display);

    unsigned mask_of(ModifierSet modifiers) const;
};

// Every modifier bit but Caps Lock's; a matcher also drops the bit that
// Num Lock has on the keyboard at hand.
inline constexpr unsigned kX11ChordModifierBits = ShiftMask | ControlMask | Mod1Mask | Mod2Mask | Mod3Mask | Mod4Mask | Mod5Mask;

}

// X11ShortcutMatcher: turns the key events of grabbed chords into one press
// and one release per hold.
//
// It sees the KeyPress and KeyRelease events that reach the grabbing
// connection. A press matches a chord by keycode and modifier state, with
// Caps Lock and Num Lock ignored; repeated presses of a held key (detectable
// auto-repeat sends no releases in between) give nothing; the release is
// matched by keycode alone, since the user may have let a modifier go
// first. Pure state, owned by the thread that reads the events.
#pragma once

#include "platform/global_shortcuts.h"

#include <cstdint>
#include <optional>
#include <vector>

#include <X11/Xlib.h>

namespace platform {

using X11GrabId = std::uint64_t;

struct X11MatchedEdge {
    X11GrabId id;
    ShortcutState state;
};

class X11ShortcutMatcher {
public:
    explicit X11ShortcutMatcher(unsigned num_lock_mask);

    void add(X11GrabId id, ::KeyCode keycode, unsigned modifier_mask);
    // Also forgets a hold of that chord: its release will give nothing.
    void remove(X11GrabId id);

    std::optional<X11MatchedEdge> key_press(::KeyCode keycode, unsigned state);
    std::optional<X11MatchedEdge> key_release(::KeyCode keycode);

private:
    struct Grab {
        X11GrabId id;
        ::KeyCode keycode;
        unsigned modifier_mask;
    };
    struct Hold {
        ::KeyCode keycode;
        X11GrabId id;
    };

    unsigned m_chord_bits;
    std::vector<Grab> m_grabs;
    std::vector<Hold> m_holds;
};

}

/*
 * Keeps the registered chords and the keys held down for them. key_press turns a matching press
 * into a hold, and key_release ends that hold, so a release without a hold gives nothing.
 */
#include "platform/linux/x11_shortcut_matcher.h"

#include "platform/linux/x11_keymap.h"

#include <algorithm>

namespace platform {

X11ShortcutMatcher::X11ShortcutMatcher(unsigned num_lock_mask)
    : m_chord_bits(kX11ChordModifierBits & ~num_lock_mask)
{
}

void X11ShortcutMatcher::add(X11GrabId id, ::KeyCode keycode, unsigned modifier_mask)
{
    m_grabs.push_back({ id, keycode, modifier_mask & m_chord_bits });
}

void X11ShortcutMatcher::remove(X11GrabId id)
{
    std::erase_if(m_grabs, [&](Grab const& grab) { return grab.id == id; });
    std::erase_if(m_holds, [&](Hold const& hold) { return hold.id == id; });
}

std::optional<X11MatchedEdge> X11ShortcutMatcher::key_press(::KeyCode keycode, unsigned state)
{
    // Checked before the chord, so a repeat under changed modifiers starts no second hold.
    if (std::ranges::any_of(m_holds, [&](Hold const& hold) { return hold.keycode == keycode; }))
        return std::nullopt;
    // With Num Lock on Mod2, a state of 19 (Shift 1, Caps Lock 2, Mod2 16) becomes 1, the mask
    // that add stored for Shift.
    unsigned chord = state & m_chord_bits;
    auto grab = std::ranges::find_if(m_grabs, [&](Grab const& grab) {
        return grab.keycode == keycode && grab.modifier_mask == chord;
    });
    if (grab == m_grabs.end())
        return std::nullopt;
    m_holds.push_back({ keycode, grab->id });
    return X11MatchedEdge { grab->id, ShortcutState::Pressed };
}

std::optional<X11MatchedEdge> X11ShortcutMatcher::key_release(::KeyCode keycode)
{
    auto hold = std::ranges::find_if(m_holds, [&](Hold const& hold) { return hold.keycode == keycode; });
    if (hold == m_holds.end())
        return std::nullopt;
    // Copied first, as erase invalidates the iterator.
    X11GrabId id = hold->id;
    m_holds.erase(hold);
    return X11MatchedEdge { id, ShortcutState::Released };
}

}

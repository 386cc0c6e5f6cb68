// X11KeyGrabber: one X connection that grabs chords on the root window and
// reads their key events.
//
// Belongs to one thread (the shortcut service's X thread) from construction
// on, and asserts it. A chord is grabbed four times, with and without Caps
// Lock and Num Lock, so that the lock keys never stop it from working. The
// connection asks for detectable auto-repeat, so a held key sends repeated
// presses and a single release.
#pragma once

#include "core/error.h"
#include "platform/accelerator.h"
#include "platform/linux/x11_display.h"
#include "platform/linux/x11_keymap.h"
#include "platform/linux/x11_shortcut_matcher.h"

#include <functional>
#include <thread>

namespace platform {

class X11KeyGrabber {
public:
    explicit X11KeyGrabber(X11Display display);
    ~X11KeyGrabber();
    X11KeyGrabber(X11KeyGrabber const&) = delete;
    X11KeyGrabber& operator=(X11KeyGrabber const&) = delete;

    // Hands the grabber to the thread that uses it from now on.
    void adopt_by_current_thread() { m_owner = std::this_thread::get_id(); }

    int connection_fd() const;

    // Fails with kShortcutHeldByOtherClientText when another client holds
    // the chord (none of its four grabs is then kept), or with a text for a
    // key the keyboard lacks.
    [[nodiscard]] core::ErrorOr<void> grab(X11GrabId id, Chord chord);
    void ungrab(X11GrabId id);

    // Reads every event that has arrived and reports the matched edges in
    // their order. Sends what Xlib still buffers, so that the caller may
    // sleep on `connection_fd` afterwards.
    void dispatch_pending(std::function<void(X11MatchedEdge)> const& on_edge);

private:
    struct Grabbed {
        X11GrabId id;
        ::KeyCode keycode;
        unsigned modifier_mask;
    };
    void assert_owner() const;
    void ungrab_variants(::KeyCode keycode, unsigned modifier_mask);

    X11Display m_display;
    Window m_root;
    X11ModifierMasks m_masks;
    X11ShortcutMatcher m_matcher;
    std::vector<Grabbed> m_grabbed;
    std::thread::id m_owner;
};

}

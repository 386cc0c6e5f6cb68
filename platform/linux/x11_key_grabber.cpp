/*
 * Keeps the server's key grabs, the list of them and the matcher in step: a chord enters the list
 * and the matcher only after the server accepted its lock-key variants, and `ungrab` removes it
 * from all three. `dispatch_pending` feeds key events to the matcher and passes resulting edges to
 * its callback on the calling thread. X reports request errors asynchronously, so changes to grabs
 * run inside an error trap and end with a sync.
 */
#include "platform/linux/x11_key_grabber.h"

#include "platform/linux/x11_error_trap.h"

#include <algorithm>
#include <array>
#include <cassert>

#include <X11/XKBlib.h>
#include <fmt/format.h>

namespace platform {

namespace {

// X compares modifiers exactly, so a chord grabbed alone would be missed with Caps Lock or Num
// Lock on. ControlMask (4) with LockMask (2) and a Num Lock mask of 16 gives 4, 6, 20 and 22. A
// Num Lock mask of 0 merely repeats the first two.
std::array<unsigned, 4> lock_variants(unsigned modifier_mask, unsigned num_lock_mask)
{
    return { modifier_mask, modifier_mask | LockMask, modifier_mask | num_lock_mask, modifier_mask | LockMask | num_lock_mask };
}

}

X11KeyGrabber::X11KeyGrabber(X11Display display)
    : m_display(std::move(display))
    , m_root(DefaultRootWindow(m_display.get()))
    , m_masks(X11ModifierMasks::read(m_display.get()))
    , m_matcher(m_masks.num_lock)
    , m_owner(std::this_thread::get_id())
{
    // Without it a held key reads as a stream of press-release pairs, and
    // a hold would start and stop a dictation many times a second. A server
    // without XKB cannot do it; chords still work there, held keys do not.
    Bool supported = False;
    XkbSetDetectableAutoRepeat(m_display.get(), True, &supported);
}

X11KeyGrabber::~X11KeyGrabber()
{
    assert_owner();
    // A local, so it is gone before `m_display` closes the connection its destructor still syncs.
    X11ErrorTrap trap(m_display.get());
    for (auto const& grabbed : m_grabbed)
        ungrab_variants(grabbed.keycode, grabbed.modifier_mask);
    trap.sync();
}

void X11KeyGrabber::assert_owner() const
{
    assert(m_owner == std::this_thread::get_id() && "an X11KeyGrabber is used by the thread that adopted it");
}

int X11KeyGrabber::connection_fd() const
{
    return ConnectionNumber(m_display.get());
}

void X11KeyGrabber::ungrab_variants(::KeyCode keycode, unsigned modifier_mask)
{
    for (unsigned variant : lock_variants(modifier_mask, m_masks.num_lock))
        XUngrabKey(m_display.get(), keycode, variant, m_root);
}

core::ErrorOr<void> X11KeyGrabber::grab(X11GrabId id, Chord chord)
{
    assert_owner();
    ::KeyCode keycode = XKeysymToKeycode(m_display.get(), x11_keysym(chord.key));
    // Zero means no key produces this keysym. Passed on, it would be AnyKey and grab every key
    // with these modifiers.
    if (keycode == 0)
        return std::unexpected(core::Error::message(fmt::format("当前键盘布局上没有“{}”键", key_code_name(chord.key))));
    unsigned modifier_mask = m_masks.mask_of(chord.modifiers);

    X11ErrorTrap trap(m_display.get());
    for (unsigned variant : lock_variants(modifier_mask, m_masks.num_lock))
        XGrabKey(m_display.get(), keycode, variant, m_root, False, GrabModeAsync, GrabModeAsync);
    // One refused variant fails the whole chord, which would otherwise work or not depending on
    // the lock keys.
    if (auto error = trap.sync()) {
        // Ungrabbing touches only this client's grabs, so the variants the
        // other client holds stay as they are.
        ungrab_variants(keycode, modifier_mask);
        trap.sync();
        if (error->error_code == BadAccess)
            return std::unexpected(core::Error::message(kShortcutHeldByOtherClientText));
        char description[128] {};
        XGetErrorText(m_display.get(), error->error_code, description, sizeof description);
        return std::unexpected(core::Error::message(fmt::format("X 服务器拒绝了这个组合键（{}）", description)));
    }
    m_grabbed.push_back({ id, keycode, modifier_mask });
    m_matcher.add(id, keycode, modifier_mask);
    return {};
}

void X11KeyGrabber::ungrab(X11GrabId id)
{
    assert_owner();
    auto grabbed = std::ranges::find_if(m_grabbed, [&](Grabbed const& entry) { return entry.id == id; });
    if (grabbed == m_grabbed.end())
        return;
    X11ErrorTrap trap(m_display.get());
    ungrab_variants(grabbed->keycode, grabbed->modifier_mask);
    trap.sync();
    m_matcher.remove(id);
    m_grabbed.erase(grabbed);
}

void X11KeyGrabber::dispatch_pending(std::function<void(X11MatchedEdge)> const& on_edge)
{
    assert_owner();
    Display* display = m_display.get();
    // XPending counts what has arrived without blocking, so XNextEvent never waits here.
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        std::optional<X11MatchedEdge> edge;
        switch (event.type) {
        case KeyPress:
            edge = m_matcher.key_press(static_cast<::KeyCode>(event.xkey.keycode), event.xkey.state);
            break;
        case KeyRelease:
            edge = m_matcher.key_release(static_cast<::KeyCode>(event.xkey.keycode));
            break;
        case MappingNotify:
            // Refreshes Xlib's keysym table for later `grab` calls; chords already grabbed keep
            // their keycodes.
            XRefreshKeyboardMapping(&event.xmapping);
            break;
        default:
            break;
        }
        if (edge)
            on_edge(*edge);
    }
    XFlush(display);
}

}

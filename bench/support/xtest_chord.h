// XTestChord: the dictation shortcut, Control+Shift+Space, pressed through
// XTest from a connection of this process, as a keyboard would send it.
// The modifiers go down first and are confirmed by the server, so the
// moment `press` answers is the moment the chord became complete: what a
// benchmark times from. Used by one thread.
// Include last: Xlib's macros (None, Bool, Status) break later headers.
#pragma once

#include "platform/linux/x11_display.h"

#include <chrono>
#include <optional>

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace bench_x11 {

class XTestChord {
public:
    // Nothing when the display cannot be opened or lacks XTest.
    static std::optional<XTestChord> open()
    {
        auto display = platform::open_x11_display({});
        if (!display || !platform::has_xtest(display->get()))
            return std::nullopt;
        return XTestChord(std::move(*display));
    }

    // Control and Shift down, then Space; the time just before Space went out.
    std::chrono::steady_clock::time_point press()
    {
        key(XK_Control_L, True);
        key(XK_Shift_L, True);
        XSync(m_display.get(), False);
        auto const at = std::chrono::steady_clock::now();
        key(XK_space, True);
        return at;
    }

    void release()
    {
        key(XK_space, False);
        key(XK_Shift_L, False);
        key(XK_Control_L, False);
        XSync(m_display.get(), False);
    }

private:
    explicit XTestChord(platform::X11Display display)
        : m_display(std::move(display))
    {
    }

    void key(KeySym keysym, Bool down)
    {
        XTestFakeKeyEvent(m_display.get(), XKeysymToKeycode(m_display.get(), keysym), down, CurrentTime);
        XFlush(m_display.get());
    }

    platform::X11Display m_display;
};

}

/*
 * Answers whether a key is down by asking the X server at each call.
 */
#include "platform/linux/x11_keyboard_state.h"

#include <X11/Xlib.h>

#include <algorithm>

namespace platform {

core::ErrorOr<std::unique_ptr<X11KeyboardState>> X11KeyboardState::open(std::string const& display_name)
{
    auto display = TRY(open_x11_display(display_name));
    return std::unique_ptr<X11KeyboardState>(new X11KeyboardState(std::move(display)));
}

X11KeyboardState::X11KeyboardState(X11Display display)
    : m_display(std::move(display))
{
}

bool X11KeyboardState::key_held()
{
    std::lock_guard lock(m_mutex);
    char keys[32] {};
    XQueryKeymap(m_display.get(), keys);
    // The map has one bit per keycode, 32 x 8 = 256 in all, so one nonzero byte means a key is
    // down.
    return std::ranges::any_of(keys, [](char bits) { return bits != 0; });
}

}

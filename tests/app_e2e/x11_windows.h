// The test's view of the top-level X11 windows of the display: found by
// title anywhere in the window tree (a window manager puts each client
// window inside a frame of its own), asked to close or to minimise the way
// a window manager or a taskbar asks, and looked at (mapped or not, which
// one the window manager made active). Each call opens a connection of its
// own; used by one thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace app_e2e {

using XWindowId = std::uint64_t;

std::optional<XWindowId> find_window_titled(std::string_view title);

// A WM_DELETE_WINDOW message. False when no window has that title.
bool close_window_titled(std::string_view title);

// The ICCCM request to iconify (a WM_CHANGE_STATE message to the root).
bool minimise_window(XWindowId window);

// Viewable: mapped, and so are its parents (its frame).
bool is_viewable(XWindowId window);

// _NET_ACTIVE_WINDOW of the root window, none when unset or None.
std::optional<XWindowId> active_window();

struct ScreenPoint {
    int x { 0 };
    int y { 0 };
};

// Where the window's top-left corner is on the screen.
std::optional<ScreenPoint> position_on_screen(XWindowId window);

}

// Asks a top-level X11 window, found by its title, to close, the way a
// window manager does: a WM_DELETE_WINDOW message. Used by one thread.
#pragma once

#include <string_view>

namespace app_e2e {

// False when no window has that title.
bool close_window_titled(std::string_view title);

}

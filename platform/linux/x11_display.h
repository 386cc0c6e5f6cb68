// X11Display: the owner of one Xlib connection.
//
// `open_x11_display` connects to the named display (empty: $DISPLAY) and
// fails with a text naming it. The connection is closed when its owner
// goes away. Xlib is made thread-aware before the first connection, so
// connections may live on different threads; each connection is still used
// by one thread at a time, as its owner documents.
#pragma once

#include "core/error.h"

#include <memory>
#include <string>

#include <X11/Xlib.h>

namespace platform {

struct X11DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

using X11Display = std::unique_ptr<Display, X11DisplayCloser>;

[[nodiscard]] core::ErrorOr<X11Display> open_x11_display(std::string const& name);

// Whether the connection offers the XTest extension.
bool has_xtest(Display* display);

}

// Window: one native window of the shell, found by its label.
//
// `label()` and `exists()` may be called from any thread; every other call
// belongs to the main thread (post it there through `MainThread`) and is
// asserted in debug builds. A Window object lives as long as the shell;
// once its native window is gone, `exists()` turns false and every
// operation answers an error instead of touching it.
#pragma once

#include "core/error.h"
#include "platform/window_geometry.h"

#include <string>

namespace platform {

using core::Error;
using core::ErrorOr;

enum class IgnoreCursorEvents {
    No,
    Yes, // click-through: pointer input passes to whatever lies below
};

class Window {
public:
    virtual ~Window() = default;

    virtual std::string const& label() const = 0;
    virtual bool exists() const = 0;

    // The size of the page area, in logical units.
    virtual ErrorOr<void> set_inner_size(LogicalSize size) = 0;
    // The top-left corner of the window, in physical pixels.
    virtual ErrorOr<void> set_position(PhysicalPosition position) = 0;
    virtual ErrorOr<void> set_ignore_cursor_events(IgnoreCursorEvents ignore) = 0;
    // Shows the window; a window whose settings say it takes no focus is
    // mapped without being activated, and never accepts the focus (clicks
    // still reach it).
    virtual ErrorOr<void> show() = 0;
    virtual ErrorOr<void> hide() = 0;
    // Shows the window (also when minimised) on top of the others and gives
    // it the input focus, also when it was created without (a window that
    // never accepts the focus is only brought to the top); for a request
    // the user made elsewhere, such as starting the program again.
    // A page the shell had given up bringing back (it kept failing to come
    // up) is loaded again, so the window shows its page.
    virtual ErrorOr<void> show_and_focus() = 0;
    // The monitor that holds most of the window.
    virtual ErrorOr<Monitor> current_monitor() const = 0;
};

}

// Overlay placement: the bottom centre of the work area of the monitor the
// user is working on.
//
// `overlay_position` is pure (any thread). `choose_overlay_monitor` and
// `position_overlay` ask the screen and the window, so they belong to the
// main thread, like the Screen and Window calls they make.
#pragma once

#include "platform/shell_screen.h"
#include "platform/window.h"

#include <cstdint>
#include <optional>

namespace desktop {

// Rounds half away from zero; out-of-range values saturate, NaN gives 0.
std::int32_t round_to_i32(double value);

// Where the overlay's top-left corner goes, in physical pixels, for a
// window of 430 logical points by `height` on `monitor`. The scale factor
// is raised to 0.1 when smaller (or not a number); the overlay never goes
// above the work area, nor below it while it fits.
platform::PhysicalPosition overlay_position(platform::Monitor const& monitor, double height);

// The monitor under the pointer, else the window's, else the primary one;
// a lookup that fails counts as no answer and the next is tried.
std::optional<platform::Monitor> choose_overlay_monitor(platform::Screen const& screen, platform::Window const& window);

// Moves the window; without any monitor it stays where it is. Failures are
// ignored.
void position_overlay(platform::Screen const& screen, platform::Window& window, double height);

}

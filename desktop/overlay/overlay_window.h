// The overlay window's operations: carrying out an overlay decision, and
// the plain hide that ends the display of a finished refinement.
//
// Main thread only (they call Window and Screen operations) and they take
// no lock: `emit_status` may run them while its caller holds the Host lock.
// Each step is attempted even when the one before it failed; failures are
// ignored.
#pragma once

#include "desktop/overlay/overlay_decision.h"
#include "platform/shell_screen.h"
#include "platform/window.h"

namespace desktop {

inline constexpr char const* kOverlayWindowLabel = "overlay";
inline constexpr char const* kMainWindowLabel = "main";

// Visible: size 430 × height, click-through unless interactive, placed,
// shown. Hidden: click-through, hidden.
void update_overlay_window(platform::Screen const& screen, platform::Window& window, OverlayDecision const& decision);

// Leaves click-through as it is.
void hide_overlay_window(platform::Window& window);

}

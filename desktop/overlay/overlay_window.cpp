/*
 * Applies an overlay decision to the window. Size and position are set before the window is shown,
 * so it does not first appear at its old place; a decision to hide touches neither.
 */
#include "desktop/overlay/overlay_window.h"

#include "desktop/overlay/overlay_geometry.h"

namespace desktop {

void update_overlay_window(platform::Screen const& screen, platform::Window& window, OverlayDecision const& decision)
{
    using platform::IgnoreCursorEvents;
    if (!decision.visible) {
        (void)window.set_ignore_cursor_events(IgnoreCursorEvents::Yes);
        (void)window.hide();
        return;
    }
    (void)window.set_inner_size({ kOverlayWidth, decision.height });
    (void)window.set_ignore_cursor_events(decision.interactive ? IgnoreCursorEvents::No : IgnoreCursorEvents::Yes);
    // Takes the same height as the resize, so the bottom margin fits the new size.
    position_overlay(screen, window, decision.height);
    (void)window.show();
}

void hide_overlay_window(platform::Window& window)
{
    (void)window.hide();
}

}

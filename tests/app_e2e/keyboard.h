// Keys typed into the application as a keyboard would, and clicks as a
// mouse would: xdotool gives a top-level window, found by its exact title,
// the input focus and sends key events through XTest to whatever holds the
// focus, or moves the pointer and clicks. Used by one thread; each call
// ends when xdotool has, or is ended after a time-out.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace app_e2e {

// Focuses the window first; false when xdotool failed (no such window).
bool press_keys_in(std::string_view window_title, std::vector<std::string> const& keys);
// Into the window that holds the focus.
bool press_keys(std::vector<std::string> const& keys);
bool type_text(std::string_view text);
// The left button, at that point of the screen.
bool click_at(int x, int y);

}

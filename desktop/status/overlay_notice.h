// A shortcut start that was refused, shown where the user looks: a press
// from another application has nobody in the main window to read the
// answer, so the overlay shows the refusal's text for a moment.
//
// The text goes to the overlay's page alone as a toast ("zorvane://toast",
// which its page shows in the card for the toast's time), and the Host
// keeps the notice's number while it is on show so that every status
// emitted meanwhile keeps the window up. The window never takes the focus
// for it. When the time is up a task on the shell's runtime takes the
// notice back, unless a later one replaced it, and emits the status, which
// hides the window when nothing else is on show.
//
// `show_overlay_notice` takes the Host lock (through `change_host`): the
// caller holds none. Any thread; the shortcut executor calls it.
#pragma once

#include <chrono>
#include <string>

namespace platform {
class Shell;
}

namespace desktop {

class AppState;

inline constexpr char const* kShortcutRefusedTitle = "无法开始听写";
// The page's toast time (TOAST_MS), so page and window end together.
inline constexpr std::chrono::milliseconds kOverlayNoticeDuration { 3600 };

void show_overlay_notice(platform::Shell& app, AppState& state, std::string text);

}

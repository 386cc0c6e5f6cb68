// Shortcut edges: each press or release of the dictation shortcut becomes
// at most one start or stop for the shortcut executor.
//
// Called on the global-shortcut service's handler thread and on the
// Globe-key monitor's thread. It never waits on the Host lock: the
// session state comes from the Host's atomic mirror, and a failed hand-over
// reports itself from a task of the shell's runtime. The repository,
// `last_toggle`, coordinator and sender locks are each taken and released
// in turn, never two at once. A stop is handed over exactly once while it
// is pending, whichever thread and edge source ask for it.
#pragma once

#include "core/session_state.h"
#include "core/shortcut_coordinator.h"

#include <chrono>
#include <optional>

namespace platform {
class Shell;
}

namespace desktop {

class AppState;

inline constexpr std::chrono::milliseconds kToggleDebounce { 160 };
inline constexpr char const* kExecutorUnavailableText = "快捷键后台任务不可用，请使用手动录音按钮。";

void handle_shortcut_edge(platform::Shell& app, AppState& state, core::ShortcutEdge edge);
// The same with the clock's reading given by the caller.
void handle_shortcut_edge(platform::Shell& app, AppState& state, core::ShortcutEdge edge, std::chrono::steady_clock::time_point now);

// What a toggle press does in each session state.
std::optional<core::ShortcutAction> toggle_action(core::SessionState state);

// Claims a stop, sends the action to the executor, and undoes and reports
// a hand-over that found no executor.
void hand_over_shortcut_action(platform::Shell& app, AppState& state, core::ShortcutAction action);

}

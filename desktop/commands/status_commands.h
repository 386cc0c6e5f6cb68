// The two status commands of the shell itself.
//
// Both run on the command thread (never the main thread) and take the Host
// lock, waiting for a dictation step that holds it; `get_status` then takes
// the repository lock inside it.
#pragma once

#include "desktop/records/command_result.h"
#include "desktop/state/host_status.h"

namespace platform {
class Shell;
}

namespace desktop {

class AppState;

inline constexpr char const* kHostUnreadableText = "无法读取本地识别状态";
inline constexpr char const* kRepositoryStatusUnreadableText = "无法读取本地设置状态。";
inline constexpr char const* kOverlayDismissFailedText = "无法关闭悬浮提示。";

// Refreshes the model's installed flag and the repository's values in the
// Host, then answers its snapshot without emitting it.
CommandResult<HostStatus> get_status(AppState& state);

// Clears the overlay action and its attachment, emits, and answers the
// Host's own snapshot (its settings copy, not a fresh one).
CommandResult<HostStatus> dismiss_overlay_action(platform::Shell& app, AppState& state);

}

// The status commands of the shell itself: `get_status` (status/get_status.h)
// and `dismiss_overlay_action`.
//
// Both run on the Host command lane (never the main thread) and take the Host
// lock, waiting for a dictation step that holds it.
#pragma once

#include "desktop/commands/command_views.h"
#include "desktop/records/result.h"
#include "desktop/state/host_status.h"
#include "desktop/status/get_status.h"

namespace platform {
class Shell;
}

namespace desktop {

inline constexpr char const* kOverlayDismissFailedText = "无法关闭悬浮提示。";

// Clears the overlay action and its attachment, emits, and answers the
// Host's own snapshot (its settings copy, not a fresh one).
Result<HostStatus> dismiss_overlay_action(platform::Shell& app, OverlayCommandsView const& state);

}

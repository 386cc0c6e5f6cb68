// The shortcut's start-up pieces and its two settings commands.
//
// `start_shortcut_executor` (desktop/dictation) and
// `apply_shortcut_binding` (desktop/shortcuts) are called by the setup hook
// on the main thread; `retry_globe_shortcut` and `open_keyboard_settings`
// are sync commands on the Host and the hostless command lane.
// `retry_globe_shortcut` takes the repository lock, then applies the
// binding with no lock held, then takes the Host lock.
#pragma once

#include "desktop/dictation/shortcut_executor.h"
#include "desktop/records/result.h"
#include "desktop/shortcuts/shortcut_binding.h"
#include "desktop/state/host_status.h"

namespace platform {
class Shell;
}

namespace desktop {

class AppState;

// Applies the stored Globe binding again, asking for the permission, and
// shows the outcome as the shortcut status.
Result<HostStatus> retry_globe_shortcut(platform::Shell& app, AppState& state);
// Shows the keyboard pane of the system settings; on this system there is
// none, and the reply says so.
Result<void> open_keyboard_settings(platform::Shell& app);

}

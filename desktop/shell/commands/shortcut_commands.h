// The shortcut's start-up pieces and its two settings commands.
//
// `start_shortcut_executor` and `apply_shortcut_binding` are called by the
// setup hook on the main thread; the commands run on the command thread.
// This build has no shortcut executor and no global-shortcut binding yet:
// the executor reports itself unavailable, and a binding is reported as not
// registered, so the status says plainly that only the buttons work.
#pragma once

#include "desktop/shell/command_result.h"
#include "desktop/shell/host_status.h"

#include <string>
#include <string_view>

namespace platform {
class Shell;
}

namespace desktop {

class AppState;

enum class PromptAccessibility {
    No,
    Yes,
};

struct ShortcutRegistrationStatus {
    std::string message;
    bool registered { false };
};

CommandResult<void> start_shortcut_executor(platform::Shell& app);
CommandResult<ShortcutRegistrationStatus> apply_shortcut_binding(platform::Shell& app, AppState& state, std::string_view binding, PromptAccessibility prompt);

CommandResult<HostStatus> retry_globe_shortcut(platform::Shell& app, AppState& state);
CommandResult<void> open_keyboard_settings();

}

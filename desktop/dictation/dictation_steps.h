// The dictation steps the window's buttons and the shortcut executor run.
// `begin_dictation` and `finish_dictation` run as tasks of the shell's task
// runtime (or on the executor thread) and hold their thread for the whole
// step; `request_dictation_cancel` is a sync command.
#pragma once

#include "desktop/records/command_result.h"
#include "desktop/state/host_status.h"

namespace platform {
class Shell;
}

namespace desktop {

class AppState;

// Only a dictation started by the shortcut pastes.
enum class FromShortcut {
    No,
    Yes,
};

CommandResult<HostStatus> begin_dictation(platform::Shell& app, AppState& state, FromShortcut from_shortcut);
CommandResult<HostStatus> finish_dictation(platform::Shell& app, AppState& state, FromShortcut from_shortcut);
CommandResult<void> request_dictation_cancel(platform::Shell& app, AppState& state);

}

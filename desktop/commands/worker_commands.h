// The worker and model commands. They run as tasks of the shell's task
// runtime and hold their thread for the whole worker exchange.
#pragma once

#include "desktop/records/command_result.h"
#include "desktop/state/host_status.h"

namespace platform {
class Shell;
}

namespace desktop {

class AppState;

CommandResult<HostStatus> run_self_test(platform::Shell& app, AppState& state);
CommandResult<HostStatus> load_model_inner(platform::Shell& app, AppState& state);
CommandResult<HostStatus> select_and_transcribe_audio(platform::Shell& app, AppState& state);
CommandResult<HostStatus> shutdown_worker(platform::Shell& app, AppState& state);

}

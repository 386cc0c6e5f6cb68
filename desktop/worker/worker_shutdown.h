// shutdown_worker: ends the recognition worker process and the refiners'
// own processes, on the user's request.
//
// Runs on a task of the shell's runtime and holds the Host lock for the
// whole command, the worker's shutdown exchange and the refiners' shutdown
// included. The next worker request starts a fresh process on "mock".
#pragma once

#include "desktop/records/result.h"
#include "desktop/state/host_status.h"

namespace platform {
class Shell;
}

namespace desktop {

class AppState;

Result<HostStatus> shutdown_worker(platform::Shell& app, AppState& state);

}

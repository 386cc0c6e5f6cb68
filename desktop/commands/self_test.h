// run_self_test: the light self test. The worker recognises a fixed file on
// the light engine, and the result goes through the completion step
// unchanged by refinement, neither copied nor kept in the history.
//
// Runs on a task of the shell's runtime and holds the Host lock from its
// first step to its last, the worker calls included. A worker that runs the
// model (or any engine but "mock") is shut down first, so that it starts
// again on "mock".
#pragma once

#include "desktop/records/result.h"
#include "desktop/state/host_status.h"

#include <filesystem>

namespace platform {
class Shell;
}

namespace desktop {

class AppState;

// The program never writes it: the worker (or whoever prepared the file)
// answers for it.
std::filesystem::path self_test_audio_path();

Result<HostStatus> run_self_test(platform::Shell& app, AppState& state);

}

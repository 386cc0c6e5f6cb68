// run: the one entry of the desktop application.
//
// Called once by `main`, on the thread that will run the shell's event
// loop. It builds the application context on a thread of its own with an
// 8 MiB stack, then hands the shell its configuration (windows, policy,
// access table, the setup hook and the command dispatcher) and runs the
// event loop until the application quits. It answers the exit status: the
// shell's, or 101 with one line on standard error when the context thread
// cannot start, the context cannot be built, or the shell fails. Before
// all that it claims the application-data directory (instance_claim.h):
// when another instance holds it, `run` asks that one to show its main
// window, prints one line on standard error and answers 0 without opening
// anything.
#pragma once

#include "core/error.h"
#include "desktop/startup/build_context.h"
#include "desktop/startup/setup_app.h"
#include "desktop/startup/instance_claim.h"
#include "desktop/config/launch_environment.h"
#include "desktop/records/result.h"
#include "platform/asset_table.h"
#include "platform/shell_config.h"

#include <functional>

namespace desktop {

inline constexpr int kFailureExitStatus = 101;
inline constexpr char const* kContextThreadName = "zorvane-context";

struct RunOptions {
    platform::AssetTable const* assets { nullptr };
    // Creates the platform's shell from the configuration and runs its event
    // loop on the calling thread; the exit status or the shell's error.
    std::function<Result<int, core::Error>(platform::ShellConfig)> run_shell;
    LaunchEnvironment launch;
    SetupSteps steps { SetupSteps::defaults() };
    SingleInstanceOptions single_instance;
};

int run(RunOptions options);

// The shell's configuration for the context; exposed for the tests.
platform::ShellConfig shell_config(ApplicationContext context, RunOptions const& options, InstanceSetup instance = {});

}

// compose_app_state: the application's AppState, put together from the
// shell and the environment.
//
// Called once, by the setup hook (setup_app.h), on the main thread before
// any command is served. It finds the model, the worker and the working
// directories, opens the repository, configures the refiners and the
// managed browser from the settings and the environment, and hands the
// parts to `AppState::from_parts`. It cannot fail: what it cannot reach
// the state reports (a repository that did not open says why).
#pragma once

#include "desktop/config/launch_environment.h"
#include "desktop/repository/repository_access.h"
#include "desktop/state/app_state.h"

#include <memory>

namespace platform {
class Shell;
}

namespace desktop {

// The repository is opened as `repository_access` allows: not at all, with
// the refusal as its reason, or read-only (the start-up could not lock the
// data directory, or could not because it cannot be written).
std::shared_ptr<AppState> compose_app_state(platform::Shell& app, LaunchEnvironment const& launch,
    RepositoryAccess const& repository_access = {});

}

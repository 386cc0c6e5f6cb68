// setup_app: the shell's setup hook.
//
// Called once by the shell on the main thread, after it created the windows
// and before any command is served. It removes the recordings that killed
// runs left in the temporary directory, builds the AppState and hands it to
// the shell, makes the hidden overlay click-through and places it, starts
// the shortcut handling, publishes the first status and starts the
// automatic model load. It never fails and never waits on a lock another
// thread could hold for long: nothing else runs yet.
#pragma once

#include "desktop/commands/shortcut_commands.h"
#include "desktop/config/launch_environment.h"
#include "desktop/records/result.h"
#include "desktop/repository/repository_access.h"
#include "desktop/shortcuts/shortcut_binding.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {
class Shell;
}

namespace desktop {

class AppState;

// The start-up steps that belong to other parts of the program; tests put
// their own in.
struct SetupSteps {
    std::function<Result<void>(platform::Shell&)> start_shortcut_executor;
    std::function<Result<ShortcutRegistrationStatus>(platform::Shell&, AppState&, std::string_view, PromptAccessibility)> apply_shortcut_binding;
    std::function<void(platform::Shell&, AppState&)> start_automatic_model_load;

    static SetupSteps defaults();
};

struct SetupOptions {
    LaunchEnvironment launch;
    SetupSteps steps { SetupSteps::defaults() };
    // Whether the repository stays closed or read-only this run (see
    // instance_claim.h).
    RepositoryAccess repository_access;
};

void setup_app(platform::Shell& app, SetupOptions const& options);

}

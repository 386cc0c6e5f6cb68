/*
 * Gathers the insertion services from the shell's managed state into one value.
 */
#include "desktop/insertion/insertion_services.h"

#include "platform/shell.h"

namespace desktop {

InsertionServices InsertionServices::from_app(platform::Shell& app)
{
    auto const& managed = app.managed_state();
    // Without a registered timing the defaults of InsertionTiming apply. main_thread is a plain
    // pointer into the shell, so the shell must outlive the returned value.
    auto timing = managed.get<InsertionTiming>();
    return {
        .main_thread = &app.main_thread(),
        .clipboard = managed.get<platform::Clipboard>(),
        .workspace = managed.get<platform::Workspace>(),
        .accessibility = managed.get<platform::Accessibility>(),
        .key_simulators = managed.get<platform::KeySimulatorFactory>(),
        .keyboard = managed.get<platform::KeyboardState>(),
        .timing = timing ? *timing : InsertionTiming {},
    };
}

}

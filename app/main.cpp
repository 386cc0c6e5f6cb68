// The executable's entry: it fixes the allocator's thresholds for the whole
// process and starts the desktop application on the GTK shell.

#include "core/sys.h"
#include "core/utf8_locale.h"
#include "desktop/startup/run.h"
#include "desktop/config/launch_environment.h"
#include "platform/linux/gtk_shell.h"
#include "platform/linux/linux_services.h"
#include "platform/linux/linux_single_instance.h"
#include "zorvane_assets/zorvane_frontend_assets.h"

int main()
{
    core::ensure_utf8_character_type();
    core::sys::keep_allocator_thresholds_fixed();
    platform::LinuxSingleInstance single_instance;
    return desktop::run({
        .assets = &zorvane::frontend_assets(),
        .run_shell = [](platform::ShellConfig config) -> core::ErrorOr<int> {
            auto shell = TRY(platform::GtkShell::create(std::move(config)));
            platform::register_linux_services(*shell);
            // Detached work still holding the shell (a long command) keeps it
            // to the end of the process; otherwise it goes here.
            return shell->run();
        },
        .launch = desktop::LaunchEnvironment::from_process(ZORVANE_SOURCE_ROOT),
        .single_instance = { .service = &single_instance, .app_data_dir = platform::AppPaths::from_process().app_data_dir() },
    });
}

// The executable's entry: it starts the desktop application on the GTK
// shell and has nothing else to do.

#include "desktop/app/run.h"
#include "platform/linux/gtk_shell.h"
#include "platform/linux/linux_services.h"
#include "platform/linux/linux_single_instance.h"
#include "zorvane_assets/zorvane_frontend_assets.h"

int main()
{
    platform::LinuxSingleInstance single_instance;
    return desktop::run({
        .assets = &zorvane::frontend_assets(),
        .run_shell = [](platform::ShellConfig config) -> core::ErrorOr<int> {
            auto shell = TRY(platform::GtkShell::create(std::move(config)));
            platform::register_linux_services(*shell);
            auto status = TRY(shell->run());
            // Detached work (a long command, the overlay-completion thread)
            // may still hold the shell; it stays until the process ends.
            (void)shell.release();
            return status;
        },
        .launch = desktop::LaunchEnvironment::from_process(ZORVANE_SOURCE_ROOT),
        .single_instance = { .service = &single_instance, .app_data_dir = platform::AppPaths::from_process().app_data_dir() },
    });
}

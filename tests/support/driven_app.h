// The application as `main` starts it (the GTK shell, the embedded pages,
// the Linux services, the start-up reading this process's environment,
// with this checkout as the development tree) while a driver acts as its
// user on a thread of its own; once the driver returns, the application
// quits. There is no single-instance claim: each test has a data
// directory of its own (scratch_home.h). Called on the test's main thread,
// which the shell's loop then owns.
#pragma once

#include "desktop/app/run.h"
#include "platform/linux/gtk_shell.h"
#include "platform/linux/linux_services.h"
#include "support/process_watch.h"
#include "zorvane_assets/zorvane_frontend_assets.h"

#include <functional>
#include <thread>

namespace test_support {

// The run's exit status.
inline int run_app_driven_by(std::function<void(platform::GtkShell&)> const& drive)
{
    std::thread driver;
    return desktop::run({
        .assets = &zorvane::frontend_assets(),
        .run_shell = [&](platform::ShellConfig config) -> core::ErrorOr<int> {
            auto shell = TRY(platform::GtkShell::create(std::move(config)));
            platform::register_linux_services(*shell);
            driver = std::thread([raw = shell.get(), &drive] {
                drive(*raw);
                raw->main_thread().post([raw] { raw->quit(0); });
            });
            auto ran = shell->run();
            driver.join();
            return ran;
        },
        .launch = desktop::LaunchEnvironment::from_process(source_root()),
    });
}

}

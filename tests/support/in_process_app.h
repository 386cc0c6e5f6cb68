// The application as `main` starts it (the GTK shell, the Linux services,
// the embedded frontend, the start-up reading this process's environment
// with this checkout as the development tree), run inside a test or
// benchmark process while a driver on a thread of its own plays the user.
// The application quits when the driver returns. There is no
// single-instance claim unless a test asks for one: each run has a data
// directory of its own (scratch_home.h).
//
// `run_app_in_process` and `run_app_driven_by` belong to the process's main
// thread, which the shell's loop then owns; the driver may call
// `wait_for_main_page`.
#pragma once

#include "core/utf8_locale.h"
#include "desktop/startup/run.h"
#include "desktop/repository/repository_file.h"
#include "platform/app_paths.h"
#include "platform/linux/gtk_shell.h"
#include "platform/linux/linux_services.h"
#include "platform/main_thread_call.h"
#include "platform/single_instance.h"
#include "support/process_watch.h"
#include "support/wait_until.h"
#include "zorvane_assets/zorvane_frontend_assets.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

namespace test_support {

// The data file of `data_dir`, holding exactly `file`, before the start.
inline void seed_data_file(std::filesystem::path const& data_dir, desktop::RepositoryFile const& file)
{
    std::filesystem::create_directories(data_dir);
    std::ofstream(data_dir / desktop::kDataFileName, std::ios::binary) << *desktop::write_repository_file(file);
}

struct InProcessApp {
    std::function<void(platform::GtkShell&)> drive;
    // Runs on the main thread before the Linux services are registered, so
    // a service handed over here is the one the application uses.
    std::function<void(platform::GtkShell&)> before_services;
    desktop::SetupSteps steps { desktop::SetupSteps::defaults() };
    // What the start-up reads: this process's environment, this checkout,
    // and what a test changes of it (an empty list of system browsers).
    desktop::LaunchEnvironment launch { desktop::LaunchEnvironment::from_process(source_root()) };
    // Set: the start claims the data directory through it, as `main` does
    // with the Linux one.
    platform::SingleInstance* single_instance { nullptr };
};

// The application's exit status (`desktop::run`'s).
inline int run_app_in_process(InProcessApp const& app)
{
    core::ensure_utf8_character_type();
    std::thread driver;
    return desktop::run({
        .assets = &zorvane::frontend_assets(),
        .run_shell = [&](platform::ShellConfig config) -> core::ErrorOr<int> {
            auto shell = TRY(platform::GtkShell::create(std::move(config)));
            if (app.before_services)
                app.before_services(*shell);
            platform::register_linux_services(*shell);
            driver = std::thread([raw = shell.get(), &app] {
                app.drive(*raw);
                raw->main_thread().post([raw] { raw->quit(0); });
            });
            auto ran = shell->run();
            driver.join();
            return ran;
        },
        .launch = app.launch,
        .steps = app.steps,
        .single_instance = { .service = app.single_instance, .app_data_dir = platform::AppPaths::from_process().app_data_dir() },
    });
}

inline int run_app_driven_by(std::function<void(platform::GtkShell&)> const& drive)
{
    return run_app_in_process({ .drive = drive });
}

// Whether the main page listens for the status within the limit: then the
// setup hook has run and the page is up.
inline bool wait_for_main_page(platform::GtkShell& shell, std::chrono::seconds limit = std::chrono::seconds(120))
{
    using namespace std::chrono_literals;
    return test_support::wait_until([&] {
        auto listening = platform::call_on_main_thread(shell.main_thread(), 10s, [&shell] { return shell.is_listening_for_testing("main", "zorvane://status"); });
        return listening && *listening;
    }, limit);
}

}

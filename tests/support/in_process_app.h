// The application as `main` starts it (the GTK shell, the Linux services,
// the embedded frontend), run inside a test or benchmark process with its
// data, cache and temporary files in a scratch directory, and a driver on
// a thread of its own that plays the user. The application quits when the
// driver returns.
//
// `use_scratch_directories` and `run_app_in_process` belong to the
// process's main thread, which runs the shell; the driver may call
// `wait_for_main_page`.
#pragma once

#include "desktop/app/run.h"
#include "desktop/repository/repository_file.h"
#include "platform/linux/gtk_shell.h"
#include "platform/linux/linux_services.h"
#include "support/main_thread_answer.h"
#include "support/scratch_directory.h"
#include "zorvane_assets/zorvane_frontend_assets.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

namespace test_support {

struct AppDirectories {
    std::filesystem::path data_dir;
    std::filesystem::path temp_dir;

    std::filesystem::path data_file() const { return data_dir / desktop::kDataFileName; }
};

// Points the XDG directories and TMPDIR into `scratch`, so the run leaves
// nothing in the user's, and makes the application-data and temporary
// directories.
inline AppDirectories use_scratch_directories(ScratchDirectory const& scratch)
{
    ::setenv("XDG_DATA_HOME", scratch.file("data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", scratch.file("cache").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", scratch.file("config").c_str(), 1);
    AppDirectories directories { .data_dir = scratch.path() / "data" / "zorvane", .temp_dir = scratch.path() / "tmp" };
    std::filesystem::create_directories(directories.data_dir);
    std::filesystem::create_directories(directories.temp_dir);
    ::setenv("TMPDIR", directories.temp_dir.c_str(), 1);
    // The page processes may outlive the scratch directory by a moment.
    ::setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    return directories;
}

inline void seed_data_file(AppDirectories const& directories, desktop::RepositoryFile const& file)
{
    std::ofstream(directories.data_file(), std::ios::binary) << *desktop::write_repository_file(file);
}

struct InProcessApp {
    std::filesystem::path source_root;
    // Runs on the main thread before the Linux services are registered, so
    // a service handed over here is the one the application uses.
    std::function<void(platform::GtkShell&)> before_services;
    std::function<void(platform::GtkShell&)> drive;
    desktop::SetupSteps steps { desktop::SetupSteps::defaults() };
};

// The application's exit status (`desktop::run`'s).
inline int run_app_in_process(InProcessApp const& app)
{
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
        .launch = desktop::LaunchEnvironment::from_process(app.source_root),
        .steps = app.steps,
    });
}

// Whether the main page listens for the status within the limit: then the
// setup hook has run and the page is up.
inline bool wait_for_main_page(platform::GtkShell& shell, std::chrono::seconds limit = std::chrono::seconds(120))
{
    using namespace std::chrono_literals;
    for (auto const deadline = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(50ms)) {
        auto listening = answer_from_main_thread(shell, [&shell] { return shell.is_listening_for_testing("main", "zorvane://status"); }, 10s);
        if (listening && *listening)
            return true;
    }
    return false;
}

}

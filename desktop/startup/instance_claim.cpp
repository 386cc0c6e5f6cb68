#include "desktop/startup/instance_claim.h"

#include "core/sys.h"
#include "desktop/overlay/overlay_window.h"
#include "desktop/repository/json_repository.h"
#include "platform/shell.h"

#include <cstdio>
#include <fmt/format.h>

namespace desktop {

namespace {

void print_line(std::string const& line)
{
    std::fputs(fmt::format("{}\n", line).c_str(), stderr);
}

AnotherInstanceRuns ask_holder_to_show_itself(platform::SingleInstance& service, std::filesystem::path const& directory)
{
    if (auto asked = service.request_activation(directory); !asked) {
        return { fmt::format("Zorvane is already running with the data directory {}; asking it to show its main window failed: {}",
            directory.string(), asked.error().text()) };
    }
    return { fmt::format("Zorvane is already running with the data directory {}; it was asked to show its main window.", directory.string()) };
}

void show_main_window(platform::Shell& app)
{
    auto* main = app.window(kMainWindowLabel);
    if (main != nullptr && main->exists())
        (void)main->show_and_focus();
}

}

InstanceDecision claim_instance(SingleInstanceOptions const& options)
{
    if (options.service == nullptr || !options.app_data_dir)
        return ThisInstanceRuns {};
    auto const& directory = *options.app_data_dir;
    auto claim = options.service->claim(directory);
    // A directory this run cannot write into (permissions, a read-only
    // mount) cannot hold its lock file, and needs none: a run that writes
    // nothing overwrites nobody's data, so the data is shown and every
    // change refused.
    if (!claim && is_unwritable_directory(claim.error()))
        return ThisInstanceRuns { .setup = { .repository_access = { .unwritable = claim.error() } } };
    if (!claim) {
        return ThisInstanceRuns {
            .setup = { .repository_access = { .refusal = fmt::format("无法锁定 Zorvane 本地数据目录 {}：{}；为免多个实例互相覆盖数据，本次运行不读写本地数据。",
                directory.string(), core::sys::os_error_text(claim.error())) } },
        };
    }
    if (claim->holder == platform::LockHolder::AnotherProcess)
        return ask_holder_to_show_itself(*options.service, directory);
    return ThisInstanceRuns { .lock = std::move(claim->lock), .setup = { .listener = std::move(claim->listener) } };
}

int leave_to_the_other_instance(AnotherInstanceRuns const& other)
{
    print_line(other.line);
    return 0;
}

void serve_activation(platform::Shell& app, std::shared_ptr<platform::ActivationListener> listener)
{
    if (!listener)
        return;
    // The listener lives as long as the shell, whose main thread outlives
    // its managed state; a request that comes after the loop has ended is
    // posted to a closed queue and dropped unrun, so it never reaches a
    // window that is gone.
    app.managed_state().manage(listener);
    auto served = listener->serve([&main_thread = app.main_thread(), &app] {
        main_thread.post([&app] { show_main_window(app); });
    });
    if (!served)
        print_line(fmt::format("Zorvane runs, but a second start cannot bring its window to the front: {}", served.error().text()));
}

}

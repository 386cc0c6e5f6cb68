// The application's own configuration (context, setup hook, dispatcher) on
// the GTK shell, with a page that calls `get_status` the way the frontend
// does. Prints what bench_probe measures when the first status has reached
// the page, then the mean of 200 `get_status` round trips timed in the
// page, and quits.
#include "bench/shell/bench_probe.h"
#include "desktop/startup/run.h"
#include "platform/linux/gtk_shell.h"
#include "zorvane_assets/bench_app_assets.h"

#include <atomic>
#include <cstdio>

int main()
{
    std::atomic<platform::Shell*> running { nullptr };
    desktop::RunOptions options {
        .assets = &zorvane_bench::app_assets(),
        .launch = desktop::LaunchEnvironment::from_process(ZORVANE_SOURCE_ROOT),
    };
    options.run_shell = [&](platform::ShellConfig config) -> core::ErrorOr<int> {
        config.access.grant("first_message", { .context = platform::ExecutionContext::Local, .windows = { "main" } });
        config.access.grant("round_trips", { .context = platform::ExecutionContext::Local, .windows = { "main" } });
        auto app_handler = std::move(config.command_handler);
        config.command_handler = [&, app_handler](platform::Invocation& invocation) {
            if (invocation.command == "first_message") {
                bench::print_first_message();
            } else if (invocation.command == "round_trips") {
                bench::print_round_trip(invocation.args.value("mean_ms", -1.0));
                if (auto* shell = running.load())
                    shell->quit(0);
            } else {
                return app_handler(invocation);
            }
            std::move(invocation.reply).resolve(nullptr);
            return platform::Handled::Yes;
        };
        auto shell = TRY(platform::GtkShell::create(std::move(config)));
        running.store(shell.get());
        auto status = TRY(shell->run());
        running.store(nullptr);
        return status;
    };
    return desktop::run(std::move(options));
}

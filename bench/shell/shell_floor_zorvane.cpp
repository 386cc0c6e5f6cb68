// The same page as the floor program, shown by our shell: embedded through
// the asset table, served by the asset scheme with its policy, answered
// through the page bridge and the command thread. Prints what bench_probe
// measures at the first message and the mean of 200 `invoke` round
// trips, then quits.
#include "bench_probe.h"

#include "platform/linux/gtk_shell.h"
#include "zorvane_assets/bench_shell_assets.h"

#include <cstdio>

int main()
{
    static constexpr std::string_view commands[] = { "first_message", "ping", "round_trips" };
    static constexpr std::string_view windows[] = { "main" };
    platform::GtkShell* running = nullptr;
    platform::ShellConfig config {
        .application_name = "zorvane-bench",
        .windows = { { .label = "main", .title = "bench", .size = { 1120, 900 } } },
        .assets = &zorvane_bench::shell_assets(),
        .content_security_policy = "default-src 'self'; script-src 'self'",
        .access = platform::CommandAccess::for_application(commands, windows),
        .command_handler = [&](platform::Invocation& invocation) {
            if (invocation.command == "first_message") {
                bench::print_first_message();
            } else if (invocation.command == "round_trips") {
                bench::print_round_trip(invocation.args.value("mean_ms", -1.0));
                running->quit(0);
            }
            std::move(invocation.reply).resolve(nullptr);
            return platform::Handled::Yes;
        },
    };
    auto shell = platform::GtkShell::create(std::move(config));
    if (!shell) {
        std::fprintf(stderr, "%s\n", shell.error().text().c_str());
        return 1;
    }
    running = shell->get();
    auto status = (*shell)->run();
    return status ? *status : 1;
}

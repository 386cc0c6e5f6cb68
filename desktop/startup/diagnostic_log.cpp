/*
 * Turns an environment variable into two switches and provides the writers they govern. The
 * writers do not check the switches themselves: the caller wraps a reply, or installs the event
 * function, only when the matching switch is on.
 */
#include "desktop/startup/diagnostic_log.h"

#include "desktop/records/result.h"

#include <cstdio>
#include <fmt/format.h>
#include <ranges>

namespace desktop {

DiagnosticLog diagnostic_log_from(LaunchEnvironment const& launch)
{
    DiagnosticLog log;
    auto const names = launch.variable("ZORVANE_LOG");
    if (!names)
        return log;
    // Names must match exactly, with no trimming: "commands, events" turns on commands only, since
    // the second part begins with a space.
    for (auto const part : std::views::split(std::string_view(*names), ',')) {
        std::string_view const name(part.begin(), part.end());
        if (name == "commands")
            log.commands = true;
        else if (name == "events")
            log.events = true;
    }
    return log;
}

void log_reply_of(platform::Invocation& invocation)
{
    auto command = invocation.reply.command();
    // The original reply moves into the new one's callback, so its command is read beforehand.
    invocation.reply = platform::Reply(command,
        [original = std::move(invocation.reply), window = invocation.window_label, command](Result<platform::PageJson> outcome) mutable {
            auto const line = outcome ? fmt::format("zorvane: {} {} answered\n", window, command)
                                      : fmt::format("zorvane: {} {} rejected: {}\n", window, command, outcome.error());
            std::fputs(line.c_str(), stderr);
            std::move(original).settle(std::move(outcome));
        });
}

void log_event_delivery(std::string_view window_label, std::string_view event)
{
    std::fputs(fmt::format("zorvane: {} received {}\n", window_label, event).c_str(), stderr);
}

}

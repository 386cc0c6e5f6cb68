/*
 * Decides from the environment whether commands are logged, and wraps an invocation's reply so
 * that its outcome is printed before it is passed on.
 */
#include "desktop/shell/command_log.h"

#include <cstdio>
#include <fmt/format.h>

namespace desktop {

CommandLog command_log_from(LaunchEnvironment const& launch)
{
    return launch.variable("ZORVANE_LOG") == "commands" ? CommandLog::On : CommandLog::Off;
}

void log_reply_of(platform::Invocation& invocation)
{
    // Read before the reply is moved into the lambda, because the new reply needs it too.
    auto command = invocation.reply.command();
    invocation.reply = platform::Reply(command,
        [original = std::move(invocation.reply), window = invocation.window_label, command](platform::ReplyOutcome outcome) mutable {
            auto const line = outcome ? fmt::format("zorvane: {} {} answered\n", window, command)
                                      : fmt::format("zorvane: {} {} rejected: {}\n", window, command, outcome.error());
            std::fputs(line.c_str(), stderr);
            std::move(original).settle(std::move(outcome));
        });
}

}

#include "desktop/commands/async_commands.h"

#include "desktop/commands/command_reply.h"
#include "platform/shell.h"

#include <exception>
#include <memory>
#include <fmt/format.h>

namespace desktop {

void run_async_command(platform::Shell& app, CommandEntry const& entry, platform::Reply reply) noexcept
{
    // Arguments of the long commands are ignored; the body reads none.
    static nlohmann::json const no_arguments = nlohmann::json::object();
    platform::ReplyOutcome outcome;
    try {
        outcome = entry.run({ .app = app, .command = entry.name, .args = no_arguments });
    } catch (...) {
        outcome = std::unexpected(exception_reply_text(entry.name, std::current_exception()));
    }
    std::move(reply).settle(std::move(outcome));
}

void spawn_async_command(platform::Shell& app, CommandEntry const& entry, platform::Invocation& invocation)
{
    // Shared with the task, so a task that never starts can still be answered.
    auto pending = std::make_shared<platform::Reply>(std::move(invocation.reply));
    auto spawned = app.task_runtime().spawn([&app, &entry, pending] {
        run_async_command(app, entry, std::move(*pending));
    });
    if (!spawned && pending->is_pending())
        std::move(*pending).reject(fmt::format("command {} could not start: {}", entry.name, spawned.error().text()));
}

}

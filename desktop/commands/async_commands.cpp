#include "desktop/commands/async_commands.h"

#include "core/exception_filter.h"
#include "desktop/records/result.h"
#include "platform/shell.h"

#include <fmt/format.h>
#include <memory>

namespace desktop {

void run_async_command(platform::Shell& app, CommandEntry const& entry, platform::Reply reply) noexcept
{
    // Arguments of the long commands are ignored; the body reads none.
    static nlohmann::json const no_arguments = nlohmann::json::object();
    auto outcome = core::filter_exceptions([&] { return entry.run({ .app = app, .command = entry.name, .args = no_arguments }); },
        [&](std::string const& text) -> Result<platform::PageJson> { return std::unexpected(platform::command_failed_text(entry.name, text)); });
    std::move(reply).settle(std::move(outcome));
}

void spawn_async_command(platform::Shell& app, CommandEntry const& entry, platform::Invocation& invocation)
{
    // Shared with the task, so a task that never starts can still be answered.
    auto pending = std::make_shared<platform::Reply>(std::move(invocation.reply));
    // The body uses the shell all the way through; the task keeps it.
    auto spawned = app.task_runtime().spawn([shell = app.shared_from_this(), &entry, pending] {
        run_async_command(*shell, entry, std::move(*pending));
    });
    if (!spawned && pending->is_pending())
        std::move(*pending).reject(fmt::format("command {} could not start: {}", entry.name, spawned.error().text()));
}

}

/*
 * Looks the page's command up by name among five application queries and settles the invocation's
 * reply once, with the query's outcome or with a rejection that names the command.
 */
#include "bench/app/floor_bridge.h"

#include "desktop/commands/browser_commands.h"
#include "desktop/commands/command_reply.h"
#include "desktop/commands/model_commands.h"
#include "desktop/commands/repository_commands.h"
#include "desktop/status/get_status.h"

#include <fmt/format.h>

namespace bench {

namespace {

std::optional<platform::ReplyOutcome> answer(desktop::AppState& state, std::string_view command)
{
    if (command == "get_status")
        return desktop::to_reply(desktop::get_status(state));
    if (command == "get_model_status")
        return desktop::to_reply(desktop::get_model_status(state));
    if (command == "get_browser_runtime_status")
        return desktop::to_reply(desktop::get_browser_runtime_status(state));
    if (command == "list_history")
        return desktop::to_reply(desktop::list_history(state));
    if (command == "list_dictionary")
        return desktop::to_reply(desktop::list_dictionary(state));
    // Empty says only that no name matched; whatever a known command returns goes through to_reply
    // into the outcome.
    return std::nullopt;
}

}

void answer_floor_call(desktop::AppState& state, platform::Invocation invocation)
{
    if (auto outcome = answer(state, invocation.command)) {
        // Settling consumes the reply, so the return must stay: the rejection below would use it a
        // second time.
        std::move(invocation.reply).settle(std::move(*outcome));
        return;
    }
    // The text of the page's own preview (src/bridge.ts).
    std::move(invocation.reply).reject(fmt::format("当前是预览页面，无法调用 {}。", invocation.command));
}

}

#include "bench/app/floor_bridge.h"

#include "desktop/commands/command_reply.h"

#include <fmt/format.h>

namespace bench {

void answer_floor_call(desktop::RepositoryFile const& data, platform::Invocation invocation)
{
    if (invocation.command == "list_history") {
        std::move(invocation.reply).settle(desktop::to_reply(desktop::Result<std::vector<desktop::HistoryEntry>>(data.history)));
        return;
    }
    if (invocation.command == "list_dictionary") {
        std::move(invocation.reply).settle(desktop::to_reply(desktop::Result<std::vector<desktop::DictionaryEntry>>(data.dictionary)));
        return;
    }
    // The text of the page's own preview (src/bridge.ts).
    std::move(invocation.reply).reject(fmt::format("当前是预览页面，无法调用 {}。", invocation.command));
}

}

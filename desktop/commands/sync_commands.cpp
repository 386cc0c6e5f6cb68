#include "desktop/commands/sync_commands.h"

#include "core/exception_filter.h"
#include "desktop/commands/command_lanes.h"
#include "desktop/commands/repository_commands.h"
#include "platform/shell.h"

#include <fmt/format.h>
#include <memory>
#include <optional>

namespace desktop {

namespace {

// One call on its way through the lanes; an edit's two steps share it.
struct LaneCall {
    platform::Shell& app;
    CommandEntry const& entry;
    nlohmann::json args;
    platform::Reply reply;
    std::optional<StoredReply> stored;

    CommandContext context() const { return { .app = app, .command = entry.name, .args = args }; }
    std::string failed_text(std::string const& exception_text) const { return platform::command_failed_text(entry.name, exception_text); }
};

Result<std::shared_ptr<CommandLanes>> lanes_of(platform::Shell& app)
{
    auto& managed = app.managed_state();
    if (auto lanes = managed.get<CommandLanes>())
        return lanes;
    auto started = CommandLanes::start();
    if (!started)
        return std::unexpected(started.error().text());
    // Only the command thread starts them; lanes handed over meanwhile by
    // someone else would be kept, and these stop again.
    (void)managed.manage(*started);
    return managed.get<CommandLanes>();
}

void run_whole(LaneCall& call, LaneTurn turn)
{
    if (turn == LaneTurn::ShuttingDown) {
        std::move(call.reply).reject(platform::kShuttingDownText);
        return;
    }
    auto outcome = core::filter_exceptions([&] { return call.entry.run(call.context()); },
        [&](std::string const& text) -> platform::ReplyOutcome { return std::unexpected(call.failed_text(text)); });
    std::move(call.reply).settle(std::move(outcome));
}

void run_store(LaneCall& call, LaneTurn turn)
{
    if (turn == LaneTurn::ShuttingDown) {
        std::move(call.reply).reject(platform::kShuttingDownText);
        return;
    }
    auto stored = core::filter_exceptions([&] { return call.entry.store(call.context()); },
        [&](std::string const& text) -> Result<StoredReply> { return std::unexpected(call.failed_text(text)); });
    if (!stored) {
        std::move(call.reply).reject(std::move(stored).error());
        return;
    }
    call.stored = std::move(*stored);
}

// A store that failed, or never ran, has answered already.
void run_report(LaneCall& call, LaneTurn turn)
{
    if (!call.stored)
        return;
    auto& stored = *call.stored;
    if (turn == LaneTurn::Run && stored.status) {
        auto reported = core::filter_exceptions([&] {
            update_dictionary_status(call.app, *stored.state, std::move(*stored.status));
            return Result<void> {};
        }, [&](std::string const& text) -> Result<void> { return std::unexpected(call.failed_text(text)); });
        if (!reported) {
            std::move(call.reply).reject(std::move(reported).error());
            return;
        }
    }
    std::move(call.reply).resolve(std::move(stored.reply));
}

}

void submit_sync_command(platform::Shell& app, CommandEntry const& entry, platform::Invocation& invocation)
{
    auto lanes = lanes_of(app);
    if (!lanes) {
        std::move(invocation.reply).reject(fmt::format("command {} could not start: {}", entry.name, lanes.error()));
        return;
    }
    auto call = std::shared_ptr<LaneCall>(new LaneCall {
        .app = app,
        .entry = entry,
        .args = std::move(invocation.args),
        .reply = std::move(invocation.reply),
        .stored = std::nullopt,
    });
    if (entry.store == nullptr) {
        (*lanes)->submit(invocation.window_label, entry.schedule, [call](LaneTurn turn) { run_whole(*call, turn); });
        return;
    }
    (*lanes)->submit(invocation.window_label, entry.schedule,
        [call](LaneTurn turn) { run_store(*call, turn); },
        [call](LaneTurn turn) { run_report(*call, turn); });
}

}

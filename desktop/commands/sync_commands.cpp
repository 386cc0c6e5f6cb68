/*
 * Carries a short command from the command thread to the lanes and its answer back to the page.
 * Submitting moves the arguments and the reply into a shared `LaneCall`, which the queued steps
 * keep alive. A one-part command is answered in a single step; a two-part command stores its
 * continuation in the call for the second step to finish. A reply can be used up only once, so
 * `rest` and `answered` tell the second step whether that has already happened.
 */
#include "desktop/commands/sync_commands.h"

#include "core/exception_filter.h"
#include "desktop/commands/command_lanes.h"
#include "desktop/records/result.h"
#include "platform/shell.h"

#include <fmt/format.h>
#include <memory>
#include <optional>

namespace desktop {

namespace {

// One call on its way through the lanes; a two-part command's steps share
// it.
struct LaneCall {
    // The shell and the entry are only referred to, so both must outlive the queued steps; the
    // arguments and the reply belong to the call.
    platform::Shell& app;
    CommandEntry const& entry;
    nlohmann::json args;
    platform::Reply reply;
    std::optional<HostContinuation> rest;
    bool answered { false };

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
    // Read back instead of returning `started`, so that every caller uses the lanes the managed
    // state really holds.
    return managed.get<CommandLanes>();
}

// An exception from the body becomes an error naming the command, so it reaches the page as a
// rejection and does not escape into the lane.
Result<platform::PageJson> filtered(LaneCall const& call, std::move_only_function<Result<platform::PageJson>()> body)
{
    return core::filter_exceptions([&] { return body(); },
        [&](std::string const& text) -> Result<platform::PageJson> { return std::unexpected(call.failed_text(text)); });
}

Written run_whole(LaneCall& call, LaneTurn turn)
{
    if (turn == LaneTurn::ShuttingDown)
        std::move(call.reply).reject(platform::kShuttingDownText);
    else
        std::move(call.reply).settle(filtered(call, [&] { return call.entry.run(call.context()); }));
    return Written::All;
}

Written run_begin(LaneCall& call, LaneTurn turn)
{
    if (turn == LaneTurn::ShuttingDown) {
        std::move(call.reply).reject(platform::kShuttingDownText);
        return Written::All;
    }
    auto begun = core::filter_exceptions([&] { return call.entry.begin(call.context()); },
        [&](std::string const& text) -> Result<HostContinuation> { return std::unexpected(call.failed_text(text)); });
    if (!begun) {
        std::move(call.reply).reject(std::move(begun).error());
        return Written::All;
    }
    // Read before the continuation is moved into the call.
    auto const written = begun->written;
    call.rest = std::move(*begun);
    if (call.rest->answer) {
        std::move(call.reply).settle(std::move(*call.rest->answer));
        // The reply is spent from here on; without this flag the second step would settle it
        // again.
        call.answered = true;
    }
    return written;
}

// A first part that failed, or never ran, has answered already; so has one
// whose continuation only reports, which then runs for its own sake.
Written run_rest(LaneCall& call, LaneTurn turn)
{
    if (!call.rest)
        return Written::All;
    if (call.answered) {
        // The result is dropped because no reply is left to carry it. On shutdown the continuation
        // is not run at all.
        if (turn == LaneTurn::Run)
            (void)filtered(call, [&] { return call.rest->finish(call.app); });
        return Written::All;
    }
    if (turn == LaneTurn::ShuttingDown)
        std::move(call.reply).reject(platform::kShuttingDownText);
    else
        std::move(call.reply).settle(filtered(call, [&] { return call.rest->finish(call.app); }));
    return Written::All;
}

}

void submit_sync_command(platform::Shell& app, CommandEntry const& entry, platform::Invocation& invocation)
{
    auto lanes = lanes_of(app);
    // Nothing has been moved out of the invocation yet, so its reply can still be rejected here.
    if (!lanes) {
        std::move(invocation.reply).reject(fmt::format("command {} could not start: {}", entry.name, lanes.error()));
        return;
    }
    // Shared, because both steps of a two-part command hold the same call and the second reads
    // what the first left in it.
    auto call = std::shared_ptr<LaneCall>(new LaneCall {
        .app = app,
        .entry = entry,
        .args = std::move(invocation.args),
        .reply = std::move(invocation.reply),
        .rest = std::nullopt,
        .answered = false,
    });
    if (entry.begin == nullptr) {
        (*lanes)->submit(invocation.window_label, entry.schedule, [call](LaneTurn turn) { return run_whole(*call, turn); });
        return;
    }
    (*lanes)->submit(invocation.window_label, entry.schedule,
        [call](LaneTurn turn) { return run_begin(*call, turn); },
        [call](LaneTurn turn) { return run_rest(*call, turn); });
}

}

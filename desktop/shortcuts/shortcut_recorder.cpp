/*
 * Suspends the global shortcuts while the recorder waits and resumes them when it ends or falls
 * silent. Each word gets a number, and a waiting word posts a delayed check carrying its own. That
 * check moves from the main thread to a runtime task, which resumes the service only if no later
 * word was heard.
 */
#include "desktop/shortcuts/shortcut_recorder.h"

#include "desktop/shortcuts/shortcut_service.h"
#include "desktop/state/app_state.h"
#include "platform/shell.h"

#include <fmt/format.h>

namespace desktop {

namespace {

void suspend_shortcuts(platform::Shell& app, ShortcutRecorderHold& hold, bool suspended)
{
    // A renewal finds the shortcuts suspended already and causes no second service call.
    if (hold.suspended == suspended)
        return;
    if (auto changed = global_shortcuts(app)->set_suspended(suspended); !changed)
        fmt::print(stderr, "zorvane: the global shortcuts could not be {}: {}\n", suspended ? "suspended" : "resumed", changed.error().text());
    // A chord another program took meanwhile stays out; the others are back.
    hold.suspended = suspended;
}

void resume_after_lapse(platform::WeakShell const& shell, std::uint64_t word)
{
    auto held = shell.lock();
    if (!held)
        return;
    auto state = held->managed_state().get<AppState>();
    if (!state)
        return;
    // After words 7 and 8 the check for 7 finds 8 and does nothing; only the check for 8 can
    // resume.
    if (auto hold = state->shortcut_recorder.lock(); hold && (*hold)->last_word == word)
        suspend_shortcuts(*held, **hold, false);
}

}

Result<ShortcutRecorderWord> shortcut_recorder_word(std::string_view text)
{
    if (text == "waiting")
        return ShortcutRecorderWord::Waiting;
    if (text == "ended")
        return ShortcutRecorderWord::Ended;
    return std::unexpected(fmt::format("invalid args `shortcutRecorder` for command `get_status`: unknown variant `{}`, expected `waiting` or `ended`", text));
}

void hear_shortcut_recorder(platform::Shell& app, AppState& state, ShortcutRecorderWord word)
{
    auto hold = state.shortcut_recorder.lock();
    if (!hold)
        return;
    auto const number = ++(*hold)->last_word;
    if (word == ShortcutRecorderWord::Ended) {
        suspend_shortcuts(app, **hold, false);
        return;
    }
    suspend_shortcuts(app, **hold, true);
    app.main_thread().post_delayed(kShortcutRecorderLease, [shell = app.weak_from_this(), number] {
        // The main thread only passes the check on, because resuming takes the recorder's lock and
        // waits for the service.
        auto held = shell.lock();
        if (!held)
            return;
        (void)held->task_runtime().spawn([shell, number] { resume_after_lapse(shell, number); });
    });
}

}

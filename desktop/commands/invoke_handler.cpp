/*
 * Maps a command name from the page to the code that answers it. `invoke_handler` looks the name
 * up in a constant table and hands the entry to the async spawner or the sync submitter, depending
 * on its kind. An entry's function fetches the `AppState`, reads its arguments, calls the command
 * body and turns the result into JSON, stopping at the first error. Entries with `run` answer in
 * one step; those with `begin` return a continuation that finishes on the Host lane. The table
 * also yields the list of names, so both stay in step.
 */
#include "desktop/commands/invoke_handler.h"

#include "core/exception_filter.h"
#include "desktop/commands/async_commands.h"
#include "desktop/commands/audio_file_transcription.h"
#include "desktop/commands/browser_commands.h"
#include "desktop/commands/chatgpt_commands.h"
#include "desktop/commands/command_args.h"
#include "desktop/commands/command_reply.h"
#include "desktop/commands/command_views.h"
#include "desktop/commands/model_commands.h"
#include "desktop/commands/repository_commands.h"
#include "desktop/commands/self_test.h"
#include "desktop/commands/sync_commands.h"
#include "desktop/commands/shortcut_commands.h"
#include "desktop/commands/status_commands.h"
#include "desktop/dictation/dictation_steps.h"
#include "desktop/records/result.h"
#include "desktop/shortcuts/shortcut_recorder.h"
#include "desktop/state/app_state.h"
#include "desktop/status/get_status.h"
#include "desktop/worker/model_load.h"
#include "desktop/worker/worker_shutdown.h"

#include <array>
#include <fmt/format.h>

namespace desktop {

namespace {

using enum CommandKind;

// The returned pointer shares ownership, so the `AppState` lives at least as long as the entry
// that uses it.
Result<std::shared_ptr<AppState>> state_of(CommandContext const& c)
{
    return state_argument(c.app, c.command);
}

Result<std::string> text_of(CommandContext const& c, std::string_view key)
{
    return string_argument(c.args, c.command, key);
}

// An edit's store done: it answers with the stored value at once, and its
// status line follows on the Host lane, so a page's list shows the edit
// while a dictation's stop holds the Host lock.
template<typename T>
Result<HostContinuation> then_report(Result<StoredEdit<T>> stored, std::shared_ptr<AppState> state)
{
    // A failed store ends the command here with its error: no continuation is made and no status
    // line follows.
    if (!stored)
        return std::unexpected(std::move(stored).error());
    // Built before the continuation, because it takes `stored->value` while the lambda takes
    // `stored->status`.
    auto answer = to_reply(Result<T>(std::move(stored->value)));
    // The lambda owns the `AppState` and the status, since both must last until the Host lane gets
    // to the report, after the entry has returned.
    return HostContinuation {
        .answer = std::move(answer),
        .finish = [state = std::move(state), status = std::move(stored->status)](platform::Shell& app) mutable -> Result<platform::PageJson> {
            // The status is optional; without one the report changes nothing. The view is built
            // here rather than captured, as it may be used only within one call. The null returned
            // below is not the page's answer, which is already in `answer`.
            if (status)
                update_dictionary_status(app, RepositoryCommandsView(*state), std::move(*status));
            return platform::PageJson(nullptr);
        },
        .written = Written::All,
    };
}

// Reads come first and writes second, so an entry that just writes passes `Nothing` for the reads.
// Swapping the two would leave later readers without a mark to wait for.
constexpr CommandSchedule host_lane(CommandData reads = CommandData::Nothing, CommandData writes = CommandData::Nothing)
{
    return { .lane = CommandLane::Host, .reads = reads, .writes = writes };
}

// For bodies that take no Host lock. One that did take it would hold up this whole lane for as
// long as a dictation's stop keeps the lock.
constexpr CommandSchedule hostless_lane(CommandData reads = CommandData::Nothing, CommandData writes = CommandData::Nothing)
{
    return { .lane = CommandLane::Hostless, .reads = reads, .writes = writes };
}

// Each entry reads its injected values and arguments in the order of the
// command table, then calls its body with the view of AppState the body
// takes (command_views.h), or the whole of it for a flow that reaches
// further. A sync command runs on the Host lane when it takes the Host
// lock and on the hostless lane when it takes none; an edit stores on the
// hostless lane and reports on the Host lane, and a settings save does
// what comes before its first Host lock (with the store, when the
// shortcut stays) on the hostless lane and the rest on the Host lane. What it reads and writes besides the Host orders it after the
// earlier writers of its window (command_lanes.h): a status snapshot reads
// the settings and both counts, `update_settings` writes the history too
// (the limit cuts it).
constexpr std::array<CommandEntry, 34> kCommands { {
    { .name = "get_status", .kind = Sync, .schedule = host_lane(kSnapshotData), .run = [](CommandContext const& c) -> Result<platform::PageJson> {
         auto state = TRY(state_of(c));
         // The settings page's recorder says, with the statuses it asks
         // for, whether it waits for keys.
         if (c.args.is_object() && c.args.contains("shortcutRecorder")) {
             // The key is optional, but a value that is no string or not a known word fails the
             // whole command before any status is read.
             auto word = TRY(shortcut_recorder_word(TRY(text_of(c, "shortcutRecorder"))));
             // Heard before the status is taken below, so the recorder's word is already in when
             // the snapshot is made.
             hear_shortcut_recorder(c.app, *state, word);
         }
         return to_reply(get_status(*state));
     } },
    { .name = "get_model_status", .kind = Sync, .schedule = host_lane(CommandData::ModelDownload), .run = [](CommandContext const& c) -> Result<platform::PageJson> {
         auto state = TRY(state_of(c));
         // Declared as a reader of `ModelDownload`, so a page that starts or cancels a download
         // and then asks for the status gets one taken after that command.
         return to_reply(get_model_status(ModelCommandsView(*state)));
     } },
    { .name = "start_model_download", .kind = Sync, .schedule = host_lane(CommandData::Nothing, CommandData::ModelDownload), .run = [](CommandContext const& c) -> Result<platform::PageJson> {
         auto state = TRY(state_of(c));
         return to_reply(start_model_download(c.app, ModelCommandsView(*state)));
     } },
    { .name = "cancel_model_download", .kind = Sync, .schedule = hostless_lane(CommandData::Nothing, CommandData::ModelDownload), .run = [](CommandContext const& c) -> Result<platform::PageJson> {
         auto state = TRY(state_of(c));
         // Needs no Host lock, so it is not queued behind Host commands. As a writer of
         // `ModelDownload` it still waits for an earlier start from the same window, so that it
         // cannot overtake the download it is meant to cancel.
         return to_reply(cancel_model_download(c.app, ModelCommandsView(*state)));
     } },
    { .name = "get_browser_runtime_status", .kind = Sync, .schedule = host_lane(CommandData::BrowserRuntime), .run = [](CommandContext const& c) -> Result<platform::PageJson> {
         auto state = TRY(state_of(c));
         return to_reply(get_browser_runtime_status(BrowserCommandsView(*state)));
     } },
    { .name = "start_browser_runtime_download", .kind = Sync, .schedule = host_lane(CommandData::Nothing, CommandData::BrowserRuntime), .run = [](CommandContext const& c) -> Result<platform::PageJson> {
         auto state = TRY(state_of(c));
         // The view carries a weak `owner` because the download goes on after this call has
         // returned and `state` has been released.
         return to_reply(start_browser_runtime_download(c.app, BrowserCommandsView(*state)));
     } },
    { .name = "cancel_browser_runtime_download", .kind = Sync, .schedule = hostless_lane(CommandData::Nothing, CommandData::BrowserRuntime), .run = [](CommandContext const& c) -> Result<platform::PageJson> {
         auto state = TRY(state_of(c));
         // Ordered like the model's cancel: off the Host lane, but after this window's earlier
         // start.
         return to_reply(cancel_browser_runtime_download(c.app, BrowserCommandsView(*state)));
     } },
    { .name = "open_system_chrome_download", .kind = Sync, .schedule = hostless_lane(), .run = [](CommandContext const& c) -> Result<platform::PageJson> {
         // Uses the shell alone, so it works without an `AppState` and waits for no earlier
         // writer.
         return to_reply(open_system_chrome_download(c.app));
     } },
    { .name = "dismiss_overlay_action", .kind = Sync, .schedule = host_lane(kSnapshotData), .run = [](CommandContext const& c) -> Result<platform::PageJson> {
         auto state = TRY(state_of(c));
         // Declares the snapshot's reads though it changes the overlay, so it runs after this
         // window's earlier edits of settings, history and dictionary have been stored.
         return to_reply(dismiss_overlay_action(c.app, OverlayCommandsView(*state)));
     } },
    { .name = "show_refinement_page", .kind = Sync, .schedule = hostless_lane(), .run = [](CommandContext const& c) -> Result<platform::PageJson> {
         return to_reply(show_refinement_page(c.app));
     } },
    { .name = "get_settings", .kind = Sync, .schedule = hostless_lane(CommandData::Settings), .run = [](CommandContext const& c) -> Result<platform::PageJson> {
         auto state = TRY(state_of(c));
         // Stays readable while a dictation holds the Host lock, but follows an unfinished
         // settings save of its own window. If that save said `Later`, this waits until its report
         // has run on the Host lane.
         return to_reply(get_settings(RepositoryCommandsView(*state)));
     } },
    { .name = "update_settings", .kind = Sync, .schedule = hostless_lane(CommandData::Settings, CommandData::Settings | CommandData::History), .begin = [](CommandContext const& c) -> Result<HostContinuation> {
         auto state = TRY(state_of(c));
         auto settings = TRY(settings_argument(c.args, c.command, "settings"));
         // A failure here returns at once, so `finish_settings_save` never runs for a save that
         // did not begin.
         auto save = TRY(begin_settings_save(RepositoryCommandsView(*state), std::move(settings)));
         // Read before `save` is moved into the lambda below. With `stored` true, later readers of
         // the settings may go on after this step; with false they wait for the report, as the
         // settings are not yet written.
         auto const written = save.stored ? Written::All : Written::Later;
         // No answer yet: unlike an edit, a save is answered by what `finish` returns, so the page
         // hears of failures on the Host lane too.
         return HostContinuation {
             .answer = std::nullopt,
             .finish = [state = std::move(state), save = std::move(save)](platform::Shell& app) mutable {
                 // Takes the whole `AppState` instead of a view, and consumes `save`, so this
                 // continuation can run once.
                 return to_reply(finish_settings_save(app, *state, std::move(save)));
             },
             .written = written,
         };
     } },
    { .name = "retry_globe_shortcut", .kind = Sync, .schedule = host_lane(kSnapshotData), .run = [](CommandContext const& c) -> Result<platform::PageJson> {
         auto state = TRY(state_of(c));
         // Reads the snapshot's data, so it runs after the stores this window sent before it,
         // including a settings save.
         return to_reply(retry_globe_shortcut(c.app, *state));
     } },
    { .name = "open_keyboard_settings", .kind = Sync, .schedule = hostless_lane(), .run = [](CommandContext const& c) -> Result<platform::PageJson> {
         return to_reply(open_keyboard_settings(c.app));
     } },
    { .name = "cancel_dictation", .kind = Sync, .schedule = hostless_lane(), .run = [](CommandContext const& c) -> Result<platform::PageJson> {
         auto state = TRY(state_of(c));
         // Declares no data and takes no Host lock, so it can get through while a dictation's stop
         // holds that lock. It still waits its turn behind steps queued earlier on the hostless
         // lane.
         return to_reply(request_dictation_cancel(c.app, *state));
     } },
    { .name = "list_dictionary", .kind = Sync, .schedule = hostless_lane(CommandData::Dictionary), .run = [](CommandContext const& c) -> Result<platform::PageJson> {
         auto state = TRY(state_of(c));
         // An edit sent earlier from this window is already in the list, as the edit's first step
         // writes the dictionary; its status line may still be pending.
         return to_reply(list_dictionary(RepositoryCommandsView(*state)));
     } },
    { .name = "add_dictionary_entry", .kind = Sync, .schedule = hostless_lane(CommandData::Nothing, CommandData::Dictionary), .begin = [](CommandContext const& c) -> Result<HostContinuation> {
         auto state = TRY(state_of(c));
         auto spoken = TRY(text_of(c, "spoken"));
         auto replacement = TRY(text_of(c, "replacement"));
         // The view refers into `*state`, so the store must be finished before `state` is moved
         // into the report on the next line.
         auto stored = store_dictionary_addition(RepositoryCommandsView(*state), std::move(spoken), std::move(replacement));
         return then_report(std::move(stored), std::move(state));
     } },
    { .name = "update_dictionary_entry", .kind = Sync, .schedule = hostless_lane(CommandData::Nothing, CommandData::Dictionary), .begin = [](CommandContext const& c) -> Result<HostContinuation> {
         auto state = TRY(state_of(c));
         // Arguments are read in a fixed order and the first bad one is reported: with just `id`
         // given, the error is "command update_dictionary_entry missing required key spoken".
         // Nothing is stored until all three have been read.
         auto id = TRY(text_of(c, "id"));
         auto spoken = TRY(text_of(c, "spoken"));
         auto replacement = TRY(text_of(c, "replacement"));
         auto stored = store_dictionary_update(RepositoryCommandsView(*state), std::move(id), std::move(spoken), std::move(replacement));
         return then_report(std::move(stored), std::move(state));
     } },
    { .name = "delete_dictionary_entry", .kind = Sync, .schedule = hostless_lane(CommandData::Nothing, CommandData::Dictionary), .begin = [](CommandContext const& c) -> Result<HostContinuation> {
         auto state = TRY(state_of(c));
         auto id = TRY(text_of(c, "id"));
         // The store happens in this first step, so a following `list_dictionary` need not wait
         // for the Host lane.
         auto stored = store_dictionary_deletion(RepositoryCommandsView(*state), std::move(id));
         return then_report(std::move(stored), std::move(state));
     } },
    { .name = "select_and_import_dictionary", .kind = Sync, .schedule = hostless_lane(CommandData::Nothing, CommandData::Dictionary), .begin = [](CommandContext const& c) -> Result<HostContinuation> {
         auto state = TRY(state_of(c));
         // Gets the shell as well as the view, unlike the other edits. It runs on the hostless
         // lane, so steps queued there later wait until it returns.
         auto stored = store_dictionary_import(c.app, RepositoryCommandsView(*state));
         return then_report(std::move(stored), std::move(state));
     } },
    { .name = "list_history", .kind = Sync, .schedule = hostless_lane(CommandData::History), .run = [](CommandContext const& c) -> Result<platform::PageJson> {
         auto state = TRY(state_of(c));
         // Also waits for an earlier `update_settings` of this window, which is declared as a
         // writer of the history.
         return to_reply(list_history(RepositoryCommandsView(*state)));
     } },
    { .name = "delete_history_entry", .kind = Sync, .schedule = hostless_lane(CommandData::Nothing, CommandData::History), .begin = [](CommandContext const& c) -> Result<HostContinuation> {
         auto state = TRY(state_of(c));
         auto id = TRY(text_of(c, "id"));
         // History edits share `then_report` with the dictionary's, so their status goes through
         // `update_dictionary_status` too.
         auto stored = store_history_deletion(RepositoryCommandsView(*state), std::move(id));
         return then_report(std::move(stored), std::move(state));
     } },
    { .name = "clear_history", .kind = Sync, .schedule = hostless_lane(CommandData::Nothing, CommandData::History), .begin = [](CommandContext const& c) -> Result<HostContinuation> {
         auto state = TRY(state_of(c));
         // Takes no argument beyond the state; what the page sends along is ignored.
         auto stored = store_history_clearing(RepositoryCommandsView(*state));
         return then_report(std::move(stored), std::move(state));
     } },
    { .name = "copy_history_text", .kind = Sync, .schedule = hostless_lane(), .run = [](CommandContext const& c) -> Result<platform::PageJson> {
         auto text = TRY(text_of(c, "text"));
         // The text comes from the page and not from the stored history, so no `AppState` is
         // needed and no earlier history edit is waited for.
         return to_reply(copy_history_text(c.app, std::move(text)));
     } },
    { .name = "run_self_test", .kind = Async, .run = [](CommandContext const& c) -> Result<platform::PageJson> {
         auto state = TRY(state_of(c));
         // From here on the entries are `Async` and give no schedule: `invoke_handler` sends them
         // to the async spawner, so the order kept among one window's sync commands does not cover
         // them.
         return to_reply(run_self_test(c.app, *state));
     } },
    { .name = "load_model", .kind = Async, .run = [](CommandContext const& c) -> Result<platform::PageJson> {
         auto state = TRY(state_of(c));
         return to_reply(load_model_inner(c.app, *state));
     } },
    { .name = "select_and_transcribe_audio", .kind = Async, .run = [](CommandContext const& c) -> Result<platform::PageJson> {
         auto state = TRY(state_of(c));
         return to_reply(select_and_transcribe_audio(c.app, *state));
     } },
    { .name = "start_dictation", .kind = Async, .run = [](CommandContext const& c) -> Result<platform::PageJson> {
         auto state = TRY(state_of(c));
         // `FromShortcut::No` tells the shared dictation flow that the page asked, not the
         // keyboard shortcut; the stop below passes the same.
         return to_reply(begin_dictation(c.app, *state, FromShortcut::No));
     } },
    { .name = "stop_and_transcribe", .kind = Async, .run = [](CommandContext const& c) -> Result<platform::PageJson> {
         auto state = TRY(state_of(c));
         return to_reply(finish_dictation(c.app, *state, FromShortcut::No));
     } },
    { .name = "shutdown_worker", .kind = Async, .run = [](CommandContext const& c) -> Result<platform::PageJson> {
         auto state = TRY(state_of(c));
         return to_reply(shutdown_worker(c.app, *state));
     } },
    { .name = "open_chatgpt_bridge", .kind = Async, .run = [](CommandContext const& c) -> Result<platform::PageJson> {
         auto state = TRY(state_of(c));
         // The view gives this command and the logout the same `login_generation`, by which a
         // logout can outdate a monitor started earlier.
         return to_reply(open_chatgpt_bridge(c.app, ChatGptCommandsView(*state)));
     } },
    { .name = "logout_chatgpt_bridge", .kind = Async, .run = [](CommandContext const& c) -> Result<platform::PageJson> {
         auto state = TRY(state_of(c));
         return to_reply(logout_chatgpt_bridge(c.app, ChatGptCommandsView(*state)));
     } },
    { .name = "apply_chatgpt_profile", .kind = Async, .run = [](CommandContext const& c) -> Result<platform::PageJson> {
         auto state = TRY(state_of(c));
         return to_reply(apply_chatgpt_profile(c.app, ChatGptCommandsView(*state)));
     } },
    { .name = "test_chatgpt_bridge", .kind = Async, .run = [](CommandContext const& c) -> Result<platform::PageJson> {
         auto state = TRY(state_of(c));
         return to_reply(test_chatgpt_bridge(c.app, ChatGptCommandsView(*state)));
     } },
} };

// Derived from the table at compile time, so a name cannot be listed without an entry, and both
// keep the same order.
constexpr auto kCommandNames = [] {
    std::array<std::string_view, kCommands.size()> names {};
    for (std::size_t i = 0; i < kCommands.size(); ++i)
        names[i] = kCommands[i].name;
    return names;
}();


}

// The span points into a constant with static storage, so callers may keep it and the entries'
// addresses for the whole run.
std::span<CommandEntry const> command_table()
{
    return kCommands;
}

std::span<std::string_view const> command_names()
{
    return kCommandNames;
}

// Compares names exactly, upper and lower case included, and gives null for an unknown one. The
// table is short enough for a plain scan.
CommandEntry const* find_command(std::string_view name)
{
    for (auto const& entry : kCommands) {
        if (entry.name == name)
            return &entry;
    }
    return nullptr;
}

platform::Handled invoke_handler(platform::Shell& app, platform::Invocation& invocation) noexcept
{
    auto const* entry = find_command(invocation.command);
    // The invocation is left untouched for an unknown name, so its reply is still there for
    // whoever handles it next.
    if (entry == nullptr)
        return platform::Handled::No;
    // The function is `noexcept`, so an exception that got out would end the process; it is turned
    // into a rejected reply instead. This covers the handing over; a step that runs later on a
    // lane has its own guard in `run_step`.
    core::filter_exceptions([&] {
        if (entry->kind == CommandKind::Async) {
            spawn_async_command(app, *entry, invocation);
            return;
        }
        submit_sync_command(app, *entry, invocation);
    }, [&](std::string const& text) {
        // Dispatching may have moved the reply on or answered it before it threw, and a second
        // answer must not follow, so just a pending one is rejected.
        if (invocation.reply.is_pending())
            std::move(invocation.reply).reject(platform::command_failed_text(entry->name, text));
    });
    // `Yes` even after a failure: the name belongs to this table, and the page gets the error
    // through the reply.
    return platform::Handled::Yes;
}

}

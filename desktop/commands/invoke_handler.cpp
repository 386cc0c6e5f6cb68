#include "desktop/commands/invoke_handler.h"

#include "core/exception_filter.h"
#include "desktop/commands/async_commands.h"
#include "desktop/commands/audio_file_transcription.h"
#include "desktop/commands/browser_commands.h"
#include "desktop/commands/chatgpt_commands.h"
#include "desktop/commands/command_args.h"
#include "desktop/commands/command_reply.h"
#include "desktop/commands/model_commands.h"
#include "desktop/commands/repository_commands.h"
#include "desktop/commands/self_test.h"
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

using platform::ReplyOutcome;
using enum CommandKind;

Result<std::shared_ptr<AppState>> state_of(CommandContext const& c)
{
    return state_argument(c.app, c.command);
}

Result<std::string> text_of(CommandContext const& c, std::string_view key)
{
    return string_argument(c.args, c.command, key);
}

// Each entry reads its injected values and arguments in the order of the
// command table, then calls its body.
constexpr std::array<CommandEntry, 34> kCommands { {
    { "get_status", Sync, [](CommandContext const& c) -> ReplyOutcome {
         auto state = TRY(state_of(c));
         // The settings page's recorder says, with the statuses it asks
         // for, whether it waits for keys.
         if (c.args.is_object() && c.args.contains("shortcutRecorder")) {
             auto word = TRY(shortcut_recorder_word(TRY(text_of(c, "shortcutRecorder"))));
             hear_shortcut_recorder(c.app, *state, word);
         }
         return to_reply(get_status(*state));
     } },
    { "get_model_status", Sync, [](CommandContext const& c) -> ReplyOutcome {
         auto state = TRY(state_of(c));
         return to_reply(get_model_status(*state));
     } },
    { "start_model_download", Sync, [](CommandContext const& c) -> ReplyOutcome {
         auto state = TRY(state_of(c));
         return to_reply(start_model_download(c.app, *state));
     } },
    { "cancel_model_download", Sync, [](CommandContext const& c) -> ReplyOutcome {
         auto state = TRY(state_of(c));
         return to_reply(cancel_model_download(c.app, *state));
     } },
    { "get_browser_runtime_status", Sync, [](CommandContext const& c) -> ReplyOutcome {
         auto state = TRY(state_of(c));
         return to_reply(get_browser_runtime_status(*state));
     } },
    { "start_browser_runtime_download", Sync, [](CommandContext const& c) -> ReplyOutcome {
         auto state = TRY(state_of(c));
         return to_reply(start_browser_runtime_download(c.app, *state));
     } },
    { "cancel_browser_runtime_download", Sync, [](CommandContext const& c) -> ReplyOutcome {
         auto state = TRY(state_of(c));
         return to_reply(cancel_browser_runtime_download(c.app, *state));
     } },
    { "open_system_chrome_download", Sync, [](CommandContext const& c) -> ReplyOutcome {
         return to_reply(open_system_chrome_download(c.app));
     } },
    { "dismiss_overlay_action", Sync, [](CommandContext const& c) -> ReplyOutcome {
         auto state = TRY(state_of(c));
         return to_reply(dismiss_overlay_action(c.app, *state));
     } },
    { "show_refinement_page", Sync, [](CommandContext const& c) -> ReplyOutcome {
         return to_reply(show_refinement_page(c.app));
     } },
    { "get_settings", Sync, [](CommandContext const& c) -> ReplyOutcome {
         auto state = TRY(state_of(c));
         return to_reply(get_settings(*state));
     } },
    { "update_settings", Sync, [](CommandContext const& c) -> ReplyOutcome {
         auto state = TRY(state_of(c));
         auto settings = TRY(settings_argument(c.args, c.command, "settings"));
         return to_reply(update_settings(c.app, *state, std::move(settings)));
     } },
    { "retry_globe_shortcut", Sync, [](CommandContext const& c) -> ReplyOutcome {
         auto state = TRY(state_of(c));
         return to_reply(retry_globe_shortcut(c.app, *state));
     } },
    { "open_keyboard_settings", Sync, [](CommandContext const& c) -> ReplyOutcome {
         return to_reply(open_keyboard_settings(c.app));
     } },
    { "cancel_dictation", Sync, [](CommandContext const& c) -> ReplyOutcome {
         auto state = TRY(state_of(c));
         return to_reply(request_dictation_cancel(c.app, *state));
     } },
    { "list_dictionary", Sync, [](CommandContext const& c) -> ReplyOutcome {
         auto state = TRY(state_of(c));
         return to_reply(list_dictionary(*state));
     } },
    { "add_dictionary_entry", Sync, [](CommandContext const& c) -> ReplyOutcome {
         auto state = TRY(state_of(c));
         auto spoken = TRY(text_of(c, "spoken"));
         auto replacement = TRY(text_of(c, "replacement"));
         return to_reply(add_dictionary_entry(c.app, *state, std::move(spoken), std::move(replacement)));
     } },
    { "update_dictionary_entry", Sync, [](CommandContext const& c) -> ReplyOutcome {
         auto state = TRY(state_of(c));
         auto id = TRY(text_of(c, "id"));
         auto spoken = TRY(text_of(c, "spoken"));
         auto replacement = TRY(text_of(c, "replacement"));
         return to_reply(update_dictionary_entry(c.app, *state, std::move(id), std::move(spoken), std::move(replacement)));
     } },
    { "delete_dictionary_entry", Sync, [](CommandContext const& c) -> ReplyOutcome {
         auto state = TRY(state_of(c));
         auto id = TRY(text_of(c, "id"));
         return to_reply(delete_dictionary_entry(c.app, *state, std::move(id)));
     } },
    { "select_and_import_dictionary", Sync, [](CommandContext const& c) -> ReplyOutcome {
         auto state = TRY(state_of(c));
         return to_reply(select_and_import_dictionary(c.app, *state));
     } },
    { "list_history", Sync, [](CommandContext const& c) -> ReplyOutcome {
         auto state = TRY(state_of(c));
         return to_reply(list_history(*state));
     } },
    { "delete_history_entry", Sync, [](CommandContext const& c) -> ReplyOutcome {
         auto state = TRY(state_of(c));
         auto id = TRY(text_of(c, "id"));
         return to_reply(delete_history_entry(c.app, *state, std::move(id)));
     } },
    { "clear_history", Sync, [](CommandContext const& c) -> ReplyOutcome {
         auto state = TRY(state_of(c));
         return to_reply(clear_history(c.app, *state));
     } },
    { "copy_history_text", Sync, [](CommandContext const& c) -> ReplyOutcome {
         auto text = TRY(text_of(c, "text"));
         return to_reply(copy_history_text(c.app, std::move(text)));
     } },
    { "run_self_test", Async, [](CommandContext const& c) -> ReplyOutcome {
         auto state = TRY(state_of(c));
         return to_reply(run_self_test(c.app, *state));
     } },
    { "load_model", Async, [](CommandContext const& c) -> ReplyOutcome {
         auto state = TRY(state_of(c));
         return to_reply(load_model_inner(c.app, *state));
     } },
    { "select_and_transcribe_audio", Async, [](CommandContext const& c) -> ReplyOutcome {
         auto state = TRY(state_of(c));
         return to_reply(select_and_transcribe_audio(c.app, *state));
     } },
    { "start_dictation", Async, [](CommandContext const& c) -> ReplyOutcome {
         auto state = TRY(state_of(c));
         return to_reply(begin_dictation(c.app, *state, FromShortcut::No));
     } },
    { "stop_and_transcribe", Async, [](CommandContext const& c) -> ReplyOutcome {
         auto state = TRY(state_of(c));
         return to_reply(finish_dictation(c.app, *state, FromShortcut::No));
     } },
    { "shutdown_worker", Async, [](CommandContext const& c) -> ReplyOutcome {
         auto state = TRY(state_of(c));
         return to_reply(shutdown_worker(c.app, *state));
     } },
    { "open_chatgpt_bridge", Async, [](CommandContext const& c) -> ReplyOutcome {
         auto state = TRY(state_of(c));
         return to_reply(open_chatgpt_bridge(c.app, *state));
     } },
    { "logout_chatgpt_bridge", Async, [](CommandContext const& c) -> ReplyOutcome {
         auto state = TRY(state_of(c));
         return to_reply(logout_chatgpt_bridge(c.app, *state));
     } },
    { "apply_chatgpt_profile", Async, [](CommandContext const& c) -> ReplyOutcome {
         auto state = TRY(state_of(c));
         return to_reply(apply_chatgpt_profile(c.app, *state));
     } },
    { "test_chatgpt_bridge", Async, [](CommandContext const& c) -> ReplyOutcome {
         auto state = TRY(state_of(c));
         return to_reply(test_chatgpt_bridge(c.app, *state));
     } },
} };

constexpr auto kCommandNames = [] {
    std::array<std::string_view, kCommands.size()> names {};
    for (std::size_t i = 0; i < kCommands.size(); ++i)
        names[i] = kCommands[i].name;
    return names;
}();


}

std::span<CommandEntry const> command_table()
{
    return kCommands;
}

std::span<std::string_view const> command_names()
{
    return kCommandNames;
}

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
    if (entry == nullptr)
        return platform::Handled::No;
    core::filter_exceptions([&] {
        if (entry->kind == CommandKind::Async) {
            spawn_async_command(app, *entry, invocation);
            return;
        }
        auto outcome = entry->run({ .app = app, .command = entry->name, .args = invocation.args });
        std::move(invocation.reply).settle(std::move(outcome));
    }, [&](std::string const& text) {
        if (invocation.reply.is_pending())
            std::move(invocation.reply).reject(platform::command_failed_text(entry->name, text));
    });
    return platform::Handled::Yes;
}

}

/*
 * Sends commands through invoke_handler on a fake shell and compares the replies, rejections and
 * status events that come back. A recorder catches each reply, so a test can either wait for it or
 * look whether it is still pending. The tests go from the command table and argument reading to
 * async tasks, sync commands that overlap a held Host lock, and the JSON form of the results. Most
 * use a fixture whose start() sets up the state the commands need; without it, commands that take
 * state are rejected.
 */
#include "core/json_writer.h"
#include "desktop/commands/chatgpt_commands.h"
#include "desktop/commands/command_reply.h"
#include "desktop/commands/invoke_handler.h"
#include "desktop/commands/status_commands.h"
#include "desktop/records/result.h"
#include "platform/fake/fake_shell_reply.h"
#include "support/app_state_support.h"

#include <cmath>
#include <condition_variable>
#include <gtest/gtest.h>
#include <limits>
#include <mutex>
#include <thread>

namespace desktop {
namespace {

using platform::FakeShellOptions;
using platform::FakeTaskMode;
using platform::Handled;
using platform::ReplyOutcome;
using platform::ReplyRecorder;

// Keeps what the dispatcher returned apart from the reply, which may come much later or not at
// all.
struct Call {
    Handled handled;
    ReplyRecorder recorder;
};

// Returns as soon as the dispatcher does, without waiting for a reply. The Call is on the heap, so
// its recorder keeps its address while the command is still to answer. All calls name the window
// "main", so commands sent one after another are ordered against each other's writes.
std::unique_ptr<Call> call(platform::Shell& shell, std::string command, nlohmann::json args = nlohmann::json::object())
{
    auto result = std::make_unique<Call>();
    platform::Invocation invocation { .window_label = "main", .command = command, .args = std::move(args), .reply = result->recorder.reply(command) };
    result->handled = invoke_handler(shell, invocation);
    return result;
}

// Waits for the reply, so it must not be used for a command the test itself is holding up; call()
// is for those. An unhandled command or a missing reply fails the test here, and the latter is
// returned as the rejection "no reply" so the caller still has an outcome to compare.
ReplyOutcome answer(platform::Shell& shell, std::string command, nlohmann::json args = nlohmann::json::object())
{
    auto c = call(shell, std::move(command), std::move(args));
    EXPECT_EQ(c->handled, Handled::Yes);
    auto outcome = c->recorder.wait();
    EXPECT_TRUE(outcome.has_value());
    return outcome.value_or(std::unexpected(std::string("no reply")));
}

// Builds the error side of an outcome, so that a rejection can be compared with a reply in one
// step, text included.
ReplyOutcome rejected(std::string text)
{
    return std::unexpected(std::move(text));
}

TEST(CommandTable, TheThirtyFourNamesInOrderWithTheirKinds)
{
    std::vector<std::string_view> const sync {
        "get_status", "get_model_status", "start_model_download", "cancel_model_download", "get_browser_runtime_status",
        "start_browser_runtime_download", "cancel_browser_runtime_download", "open_system_chrome_download", "dismiss_overlay_action",
        "show_refinement_page", "get_settings", "update_settings", "retry_globe_shortcut", "open_keyboard_settings", "cancel_dictation",
        "list_dictionary", "add_dictionary_entry", "update_dictionary_entry", "delete_dictionary_entry", "select_and_import_dictionary",
        "list_history", "delete_history_entry", "clear_history", "copy_history_text"
    };
    std::vector<std::string_view> const async {
        "run_self_test", "load_model", "select_and_transcribe_audio", "start_dictation", "stop_and_transcribe", "shutdown_worker",
        "open_chatgpt_bridge", "logout_chatgpt_bridge", "apply_chatgpt_profile", "test_chatgpt_bridge"
    };
    std::vector<std::string_view> names;
    for (auto const& entry : command_table()) {
        names.push_back(entry.name);
        // Looks each name up only in the list for its kind, so a command that changes from sync to
        // async fails here even if its place in the table stays the same.
        auto const& expected = entry.kind == CommandKind::Sync ? sync : async;
        EXPECT_NE(std::find(expected.begin(), expected.end(), entry.name), expected.end()) << entry.name;
    }
    auto all = sync;
    all.insert(all.end(), async.begin(), async.end());
    // Comparing whole vectors also catches a missing, extra, repeated or moved name. The expected
    // order is the 24 sync names followed by the 10 async ones, and command_names() has to give
    // the same sequence.
    EXPECT_EQ(names, all);
    EXPECT_EQ(std::vector<std::string_view>(command_names().begin(), command_names().end()), all);
}

// Names must match exactly: a change of case, a trailing space or an empty name is enough to miss.
// For those the dispatcher has to leave the reply unused, because it still belongs to the shell.
TEST(CommandTable, NamesOutsideTheTableAreNotHandled)
{
    shell_test::Fixture f;
    f.start();
    for (auto const* name : { "Get_Status", "get_status ", "GET_STATUS", "report", "", "plugin:event|listen" }) {
        ReplyRecorder recorder;
        platform::Invocation invocation { .window_label = "main", .command = name, .args = nlohmann::json::object(), .reply = recorder.reply(name) };
        EXPECT_EQ(invoke_handler(f.shell, invocation), Handled::No) << name;
        EXPECT_TRUE(invocation.reply.is_pending()) << "the shell answers it, not the dispatcher";
    }
}

// Each case gives the complete rejection text. A key holding null is present with the wrong type,
// not missing, and keys are case-sensitive, so "Text" does not supply `text`. The last case shows
// that a bad variant inside `settings` is named itself, although the object also lacks the other
// settings.
TEST(CommandDispatch, ArgumentsAreReadByKeyBeforeTheBodyRuns)
{
    shell_test::Fixture f;
    f.start();
    struct Case {
        char const* command;
        nlohmann::json args;
        char const* rejection;
    };
    for (auto const& [command, args, rejection] : std::initializer_list<Case> {
             { "update_dictionary_entry", { { "id", "d" }, { "spoken", "a" } }, "command update_dictionary_entry missing required key replacement" },
             { "update_dictionary_entry", { { "spoken", "a" }, { "replacement", "b" } }, "command update_dictionary_entry missing required key id" },
             { "update_dictionary_entry", { { "id", 5 }, { "spoken", "a" }, { "replacement", "b" } }, "invalid args `id` for command `update_dictionary_entry`: invalid type: integer `5`, expected a string" },
             { "add_dictionary_entry", { { "replacement", "b" } }, "command add_dictionary_entry missing required key spoken" },
             { "add_dictionary_entry", { { "spoken", nullptr }, { "replacement", "b" } }, "invalid args `spoken` for command `add_dictionary_entry`: invalid type: null, expected a string" },
             { "delete_dictionary_entry", nlohmann::json::object(), "command delete_dictionary_entry missing required key id" },
             { "delete_history_entry", { { "id", true } }, "invalid args `id` for command `delete_history_entry`: invalid type: boolean `true`, expected a string" },
             { "copy_history_text", { { "Text", "a" } }, "command copy_history_text missing required key text" },
             { "update_settings", nlohmann::json::object(), "command update_settings missing required key settings" },
             { "update_settings", { { "settings", "x" } }, "invalid args `settings` for command `update_settings`: invalid type: string \"x\", expected struct Settings" },
             { "update_settings", { { "settings", { { "shortcutMode", "press" } } } }, "invalid args `settings` for command `update_settings`: unknown variant `press`, expected `hold` or `toggle`" },
         }) {
        EXPECT_EQ(answer(f.shell, command, args), rejected(rejection)) << command << " " << args.dump();
    }
}

TEST(CommandDispatch, WithoutManagedStateOnlyCommandsWithoutStateRun)
{
    platform::FakeShell shell({ .tasks = FakeTaskMode::Inline });
    EXPECT_EQ(answer(shell, "get_status"), rejected(platform::ManagedState::missing_text("state", "get_status")));
    // Sent without arguments, yet rejected for the missing state and not for the missing `spoken`
    // key: the state is looked up before the arguments are read.
    EXPECT_EQ(answer(shell, "add_dictionary_entry"), rejected(platform::ManagedState::missing_text("state", "add_dictionary_entry")));
    EXPECT_EQ(answer(shell, "load_model"), rejected(platform::ManagedState::missing_text("state", "load_model")));
    // These take no state: whatever they answer, it is not the missing-state text.
    EXPECT_NE(answer(shell, "copy_history_text", { { "text", " " } }), rejected(platform::ManagedState::missing_text("state", "copy_history_text")));
    EXPECT_NE(answer(shell, "open_keyboard_settings"), rejected(platform::ManagedState::missing_text("state", "open_keyboard_settings")));
}

TEST(CommandDispatch, StatusCommandsReplyWithTheWholeSnapshot)
{
    shell_test::Fixture f;
    f.start();
    // The 31 keys, then the snapshot's ordering mark.
    auto status = answer(f.shell, "get_status");
    ASSERT_TRUE(status);
    EXPECT_EQ(status->size(), 32U);
    EXPECT_EQ((*status)["sessionState"], "idle");
    EXPECT_TRUE((*status)["overlayAction"].is_null());
    // Shows that the reply keeps the order in which members were added. Sorted by key, "sequence"
    // would come before "sessionState" and could not be last.
    EXPECT_EQ(status->rbegin().key(), "sequence");
    // An argument the command does not know is passed over without a rejection.
    auto dismissed = answer(f.shell, "dismiss_overlay_action", { { "ignored", 1 } });
    ASSERT_TRUE(dismissed);
    EXPECT_EQ(dismissed->size(), 32U);
    auto const events = f.shell.events_named("zorvane://status");
    // One event in total, after two commands: dismissing announces the new snapshot, while reading
    // the status announces nothing.
    ASSERT_EQ(events.size(), 1U);
    // The reply is the snapshot the event carried, so neither is older.
    EXPECT_EQ(*dismissed, events.back().payload);
    EXPECT_GT((*dismissed)["sequence"].get<std::uint64_t>(), (*status)["sequence"].get<std::uint64_t>());
}

TEST(AsyncCommands, RunAsTasksAndNeverHoldUpTheSyncOnes)
{
    // Queued tasks stay put until run_pending_for_testing() is called, which gives the test a
    // stretch in which async commands are accepted but have not begun.
    shell_test::Fixture f({ .tasks = FakeTaskMode::Queued });
    f.start();
    auto pending = call(f.shell, "load_model", { { "anything", "ignored" } });
    EXPECT_EQ(pending->handled, Handled::Yes);
    EXPECT_FALSE(pending->recorder.outcome()) << "the dispatcher returned before the task ran";
    auto second = call(f.shell, "load_model");
    // Two calls of the same command start two tasks; the second is not merged with the first or
    // refused by the dispatcher.
    EXPECT_EQ(f.shell.task_runtime().spawned_count(), 2U);

    auto status = answer(f.shell, "get_status");
    EXPECT_TRUE(status) << "a sync command is answered while the async ones wait";

    // Still two after get_status was answered, so the sync command did not go through the task
    // queue.
    EXPECT_EQ(f.shell.task_runtime().run_pending_for_testing(), 2U);
    // No model is installed in the fixture's data directory.
    EXPECT_EQ(pending->recorder.outcome(), rejected("请先在“转码”页面下载本地识别模型。"));
    EXPECT_EQ(second->recorder.outcome(), rejected("请先在“转码”页面下载本地识别模型。")) << "each call gets its own reply";
}

// A dictation's stop holds the Host lock through a whole recognition; a
// thread of the test holds it here, until the test lets it go.
TEST(SyncCommands, ThoseThatTakeNoHostLockAnswerWhileAnotherWaitsForIt)
{
    shell_test::Fixture f;
    auto state = f.start();
    // Guards the three flags below. The holder sets `holding` once it has the Host lock, the test
    // sets `let_go`, and the holder sets `released` after the lock is gone.
    std::mutex mutex;
    std::condition_variable changed;
    bool holding = false;
    bool let_go = false;
    bool released = false;
    std::thread holder([&] {
        {
            // Taken before `holding` is set, so a command sent after the test has seen that flag
            // is certain to find the Host lock occupied.
            auto host = state->host.lock();
            std::unique_lock lock(mutex);
            holding = true;
            changed.notify_all();
            // The limit only bounds a dispatcher that waits for the lock itself.
            changed.wait_for(lock, std::chrono::seconds(30), [&] { return let_go; });
        }
        // Reached once the inner block has dropped the Host lock, whether through `let_go` or the
        // time limit. A dispatcher that blocked until the limit would therefore be caught by
        // `released`.
        std::lock_guard lock(mutex);
        released = true;
    });
    {
        // No command may be sent before this returns; one that got the Host lock first would be
        // answered without showing anything.
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return holding; });
    }

    // Sent with call(), because waiting for this reply would block: it needs the lock that only
    // this thread can have released. The commands after it are sent while it is still waiting.
    auto status = call(f.shell, "get_status");
    auto history = call(f.shell, "list_history");
    auto settings = call(f.shell, "get_settings");
    auto added = call(f.shell, "add_dictionary_entry", { { "spoken", "欧凯" }, { "replacement", "OK" } });
    auto dictionary = call(f.shell, "list_dictionary");
    auto cancel = call(f.shell, "cancel_dictation");
    // Differs from the defaults in the history limit alone, so the shortcut stays as it was and
    // the save needs no check with the Host before storing.
    auto saved_settings = desktop::Settings::defaults();
    saved_settings.historyLimit = 7;
    auto saved = call(f.shell, "update_settings", { { "settings", saved_settings.to_json_value() } });
    // Sent right after the save, so the 7 expected from it shows that the save was stored before
    // this read, not merely accepted.
    auto read_back = call(f.shell, "get_settings");

    EXPECT_EQ(history->recorder.wait(), ReplyOutcome(platform::PageJson::array()));
    // wait() yields an optional outcome; value_or turns a missing reply into a rejection, so one
    // check covers both no answer and an error.
    EXPECT_TRUE(settings->recorder.wait().value_or(rejected("no reply")));
    auto listed = dictionary->recorder.wait().value_or(rejected("no reply"));
    ASSERT_TRUE(listed) << listed.error();
    ASSERT_EQ(listed->size(), 1U) << "the edit was stored before the list was read";
    EXPECT_EQ((*listed)[0]["spoken"], "欧凯");
    EXPECT_EQ(cancel->recorder.wait(), rejected("当前没有可以取消的听写。"));
    // Sampled after the replies above have arrived and before `let_go` is set. Taken any later, it
    // would no longer show that they came while the lock was held.
    bool const still_held = [&] {
        std::lock_guard lock(mutex);
        return !released;
    }();
    EXPECT_TRUE(still_held) << "all of it was answered while the lock was held";
    EXPECT_FALSE(status->recorder.outcome()) << "the status waits for the Host lock";
    // The edit answers once it is stored; only its status line waits.
    auto edited = added->recorder.wait().value_or(rejected("no reply"));
    ASSERT_TRUE(edited) << edited.error();
    EXPECT_EQ(edited->size(), 1U);
    // Other status events may have been sent by now, so the check is only that the newest is not
    // the line announcing the edit.
    EXPECT_TRUE(f.shell.events_named("zorvane://status").empty() || f.shell.events_named("zorvane://status").back().payload["message"] != "个人词典已添加。")
        << "the edit's status line waits for the Host lock";
    auto const stored_settings = read_back->recorder.wait().value_or(rejected("no reply"));
    ASSERT_TRUE(stored_settings) << stored_settings.error();
    EXPECT_EQ((*stored_settings)["historyLimit"], 7) << "a save that keeps the shortcut stores at once";
    EXPECT_FALSE(saved->recorder.outcome()) << "the save's status line waits for the Host lock";

    {
        // Set under the mutex so that the holder cannot check the flag, find it false and then
        // miss the notification that follows.
        std::lock_guard lock(mutex);
        let_go = true;
    }
    changed.notify_all();
    holder.join();
    // Only with the holder gone can the status and the save finish, so their replies are first
    // waited for here.
    EXPECT_TRUE(status->recorder.wait().value_or(rejected("no reply")));
    auto const answered_save = saved->recorder.wait().value_or(rejected("no reply"));
    ASSERT_TRUE(answered_save) << answered_save.error();
    EXPECT_EQ((*answered_save)["historyLimit"], 7);
    // The status lines come in the order the commands were sent.
    auto const shown = f.shell.events_named("zorvane://status");
    // Earlier events are allowed, so only the last two are compared: the edit was sent before the
    // save, and its line must come first. The save's message is checked by its beginning alone,
    // since more text may follow.
    ASSERT_GE(shown.size(), 2U);
    EXPECT_EQ(shown[shown.size() - 2].payload["message"], "个人词典已添加。");
    EXPECT_TRUE(shown.back().payload["message"].get<std::string>().starts_with("设置已保存。")) << shown.back().payload.dump();
}

TEST(AsyncCommands, ATaskThatCannotStartIsStillAnswered)
{
    shell_test::Fixture f;
    f.start();
    // From here on no task can be spawned, so the command's body never runs and the dispatcher has
    // to reject the reply itself. answer() also checks that the command still counts as handled.
    f.shell.task_runtime().fail_spawns_for_testing(true);
    auto outcome = answer(f.shell, "start_dictation");
    ASSERT_FALSE(outcome);
    // Only the fixed beginning is compared; the reason after the colon comes from the failed
    // spawn.
    EXPECT_TRUE(outcome.error().starts_with("command start_dictation could not start: ")) << outcome.error();
}

// A value becomes its JSON form, a void success becomes null, and an error's text passes through
// untouched. Lists turn into arrays of records, with an enum such as InsertionState::CopiedOnly
// written as "copiedOnly".
TEST(CommandReplies, ValuesAsJsonAndMessagesUnchanged)
{
    EXPECT_EQ(to_reply(Result<std::uint64_t> { 7 }), ReplyOutcome(platform::PageJson(7)));
    EXPECT_EQ(to_reply(Result<void> {}), ReplyOutcome(platform::PageJson(nullptr)));
    EXPECT_EQ(to_reply(Result<void> { std::unexpected("当前已有任务正在进行，请稍候。") }), rejected("当前已有任务正在进行，请稍候。"));
    auto list = to_reply(Result<std::vector<InsertionOutcome>> { std::vector<InsertionOutcome> { { InsertionState::CopiedOnly, "a" } } });
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 1U);
    EXPECT_EQ((*list)[0]["state"], "copiedOnly");

    auto const result = ChatGptBridgeTestResult { .text = "整理好的句子", .latencySeconds = 1.5 };
    EXPECT_EQ(core::json::write_compact(result.to_json_value()), R"({"text":"整理好的句子","latencySeconds":1.5})");
    // JSON has no way to write infinity, so the member stays in the record with null as its value
    // instead of being left out.
    auto const not_finite = ChatGptBridgeTestResult { .text = "t", .latencySeconds = std::numeric_limits<double>::infinity() };
    EXPECT_EQ(core::json::write_compact(not_finite.to_json_value()), R"({"text":"t","latencySeconds":null})");
}

// The page parses the reply as the shell writes it; the members must come
// in the record's declaration order, nested records included.
TEST(CommandReplies, KeepTheDeclarationOrderOfTheRecord)
{
    shell_test::Fixture f;
    auto state = f.start();
    // Taken straight from the function behind the command, before the dispatcher is asked, so its
    // sequence number must be the lower of the two.
    auto expected = get_status(*state);
    ASSERT_TRUE(expected);
    auto reply = answer(f.shell, "get_status");
    ASSERT_TRUE(reply) << reply.error();
    // The same snapshot, built later: only the ordering mark differs.
    ASSERT_TRUE((*reply)["sequence"].is_number_unsigned());
    EXPECT_GT((*reply)["sequence"].get<std::uint64_t>(), expected->sequence.value);
    // Takes over the reply's number once it has been checked, so that the comparison below covers
    // every other member.
    expected->sequence = { (*reply)["sequence"].get<std::uint64_t>() };
    // Compared as written text, so a member in a different place fails even when all values agree.
    EXPECT_EQ(core::json::write_compact(*reply), expected->to_json());

    auto list = to_reply(Result<std::vector<InsertionOutcome>> { std::vector<InsertionOutcome> { { InsertionState::Pasted, "已粘贴" } } });
    ASSERT_TRUE(list);
    // "state" before "message" is the declared order and the reverse of the alphabetical one, so
    // records sorted by key would fail here.
    EXPECT_EQ(core::json::write_compact(*list), R"([{"state":"pasted","message":"已粘贴"}])");
}

}
}

// The command channel: replies settle exactly once, the access table
// decides who may call what, and the command thread runs calls one at a
// time in arrival order.
#include "platform/command_channel_access.h"
#include "platform/command_channel_thread.h"
#include "platform/fake/fake_shell_reply.h"

#include "core/thread.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <latch>
#include <stdexcept>

namespace {

using platform::Handled;
using platform::Invocation;
using platform::ReplyRecorder;

// Follows a call through the access check, the command thread and its reply. A recorder hands out
// a reply and keeps the outcome; the reply travels inside an invocation, and a handler moves it
// out to settle it. A reply that nobody settles rejects itself when it is destroyed, which is why
// callers can wait on a recorder without a time limit. The thread tests start the thread, submit
// calls, wait on the recorders and stop it, and they also cover what stopping does to calls still
// waiting.
TEST(Reply, settles_once_and_a_dropped_reply_rejects_itself)
{
    ReplyRecorder resolved;
    // The nested braces make a JSON object with one key, not an array.
    resolved.reply("get_status").resolve({ { "ok", 1 } });
    EXPECT_EQ(resolved.outcome(), platform::ReplyOutcome(nlohmann::json { { "ok", 1 } }));

    ReplyRecorder rejected;
    rejected.reply().reject("当前已有任务正在进行，请稍候。");
    EXPECT_EQ(rejected.outcome(), platform::ReplyOutcome(std::unexpected(std::string("当前已有任务正在进行，请稍候。"))));

    ReplyRecorder dropped;
    { auto reply = dropped.reply("load_model"); }
    // The text names the command given to reply(), so the caller can tell which call was dropped.
    EXPECT_EQ(dropped.outcome(), platform::ReplyOutcome(std::unexpected(std::string("command load_model ended without a reply"))));

    // Moving hands the duty on: only the last holder answers, once.
    ReplyRecorder moved;
    {
        auto first = moved.reply("start_dictation");
        auto second = std::move(first);
        // The emptied reply has nothing left to settle, so its destruction adds no second answer.
        EXPECT_FALSE(first.is_pending());
        EXPECT_TRUE(second.is_pending());
        std::move(second).resolve(true);
    }
    // Counted after both replies are gone, so an extra rejection from either destructor would show
    // up here as 2.
    EXPECT_EQ(moved.settle_count(), 1);

    // Overwriting a pending reply rejects the one overwritten.
    ReplyRecorder overwritten;
    ReplyRecorder replacement;
    auto reply = overwritten.reply("first");
    reply = replacement.reply("second");
    // The old reply has an outcome by now, and it is an error.
    EXPECT_FALSE(overwritten.outcome()->has_value());
    // No outcome yet: the new reply is still pending in `reply`. It is declared after both
    // recorders and so goes away before them, which lets its own rejection reach a live recorder.
    EXPECT_FALSE(replacement.outcome().has_value());
}

TEST(Reply, settles_from_another_thread)
{
    ReplyRecorder recorder;
    // The lambda owns the reply and has to be mutable to move it out again when settling.
    auto thread = core::start_named_thread("zorvane-test", [reply = recorder.reply()]() mutable { std::move(reply).resolve("done"); });
    ASSERT_TRUE(thread);
    EXPECT_EQ(recorder.wait(), platform::ReplyOutcome(nlohmann::json("done")));
    (void)thread->join();
}

TEST(CommandAccess, grants_only_local_pages_of_the_named_windows)
{
    // The event commands, listen and unlisten, are not in this list, yet the cases below expect
    // them to be allowed.
    std::string_view const app_commands[] = { "get_status", "load_model" };
    std::string_view const windows[] = { "main", "overlay" };
    auto const access = platform::CommandAccess::for_application(app_commands, windows);
    EXPECT_EQ(access.size(), 4u);

    using platform::ExecutionContext;
    struct Case {
        char const* command;
        char const* window;
        ExecutionContext origin;
        char const* refusal; // null: allowed
    };
    // The refusals tell apart a command that is not known from one that is known but asked for
    // from the wrong place. Names of commands and windows are matched exactly, so "Get_Status" is
    // not found and "Main" is not the window "main".
    Case const cases[] = {
        { "get_status", "main", ExecutionContext::Local, nullptr },
        { "load_model", "overlay", ExecutionContext::Local, nullptr },
        { "plugin:event|listen", "main", ExecutionContext::Local, nullptr },
        { "plugin:event|unlisten", "overlay", ExecutionContext::Local, nullptr },
        { "get_status", "settings", ExecutionContext::Local, "command get_status is not allowed on window \"settings\"" },
        { "plugin:event|listen", "Main", ExecutionContext::Local, "command plugin:event|listen is not allowed on window \"Main\"" },
        { "get_status", "main", ExecutionContext::Remote, "command get_status is not allowed from a remote page" },
        { "Get_Status", "main", ExecutionContext::Local, "command Get_Status not found" },
        { "plugin:window|set_size", "main", ExecutionContext::Local, "command plugin:window|set_size not found" },
        { "plugin:global-shortcut|register", "main", ExecutionContext::Local, "command plugin:global-shortcut|register not found" },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(testing::Message() << test.command << " from " << test.window);
        auto const checked = access.check(test.command, test.window, test.origin);
        if (test.refusal == nullptr) {
            EXPECT_TRUE(checked);
        } else {
            ASSERT_FALSE(checked);
            EXPECT_EQ(checked.error().text(), test.refusal);
        }
    }
}

Invocation call(std::string command, ReplyRecorder& recorder, nlohmann::json args = nlohmann::json::object())
{
    // `command` is copied and not moved because it is used twice: the reply needs the same name
    // for the rejection it makes when dropped.
    return { .window_label = "main", .command = command, .args = std::move(args), .reply = recorder.reply(command) };
}

TEST(CommandThread, runs_calls_serially_in_arrival_order_on_its_own_thread)
{
    std::mutex mutex;
    std::vector<int> order;
    std::vector<std::string> threads;
    int running = 0;
    int most_running = 0;
    platform::CommandThread commands([&](Invocation& invocation) {
        {
            std::lock_guard lock(mutex);
            // Raised on entry and lowered before the reply, so the highest value seen is the
            // largest number of handlers inside at once.
            most_running = std::max(most_running, ++running);
            order.push_back(invocation.args["n"].get<int>());
            threads.push_back(core::current_thread_name());
        }
        // Sleeps without the mutex. If it were held here, handlers running at the same time would
        // wait for each other and the overlap would stay hidden.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        {
            std::lock_guard lock(mutex);
            --running;
        }
        std::move(invocation.reply).resolve(invocation.args["n"]);
        return Handled::Yes;
    });
    ASSERT_TRUE(commands.start());

    std::vector<ReplyRecorder> recorders(20);
    for (int n = 0; n < 20; ++n)
        commands.submit(call("echo", recorders[n], { { "n", n } }));
    for (int n = 0; n < 20; ++n)
        EXPECT_EQ(recorders[n].wait(), platform::ReplyOutcome(nlohmann::json(n)));
    // The thread is stopped before `order` and `threads` are read below without the mutex.
    commands.stop();

    std::vector<int> expected(20);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(order, expected);
    EXPECT_EQ(most_running, 1);
    // The name has 15 characters, the most Linux keeps for a thread, so a longer one would not
    // read back whole.
    EXPECT_THAT(threads, testing::Each(testing::Eq("zorvane-command")));
}

TEST(CommandThread, answers_for_handlers_that_do_not)
{
    // Three ways to leave a call unanswered: throwing, claiming to have handled it without
    // settling, and declining it.
    platform::CommandThread commands([](Invocation& invocation) {
        if (invocation.command == "throws")
            throw std::runtime_error("boom");
        if (invocation.command == "keeps_quiet")
            return Handled::Yes;
        return Handled::No;
    });
    ASSERT_TRUE(commands.start());
    struct Case {
        char const* command;
        char const* rejection;
    };
    Case const cases[] = {
        { "unknown", "command unknown not found" },
        { "throws", "command throws failed: boom" },
        { "keeps_quiet", "command keeps_quiet ended without a reply" },
    };
    // One thread serves the cases in turn, so the answer to the third also shows that the
    // exception in the second did not end it.
    for (auto const& [command, rejection] : cases) {
        SCOPED_TRACE(command);
        ReplyRecorder recorder;
        commands.submit(call(command, recorder));
        EXPECT_EQ(recorder.wait(), platform::ReplyOutcome(std::unexpected(std::string(rejection))));
    }
}

TEST(CommandThread, stopping_rejects_what_is_queued_and_what_comes_later)
{
    std::latch entered(1);
    std::latch release(1);
    platform::CommandThread commands([&](Invocation& invocation) {
        // Only the first call may get this far, since a latch of 1 must not be counted down twice.
        entered.count_down();
        release.wait();
        std::move(invocation.reply).resolve("finished");
        return Handled::Yes;
    });
    ASSERT_TRUE(commands.start());
    ReplyRecorder running;
    ReplyRecorder queued;
    commands.submit(call("slow", running));
    // Once the handler is known to be inside, the next call can only wait behind it in the queue.
    entered.wait();
    commands.submit(call("queued", queued));

    // stop waits for the running call, and that call waits for `release`. Called directly from
    // here it would block for good, so it gets a thread of its own.
    std::thread stopper([&] { commands.stop(); });
    // Checked before the handler is released: a queued call is rejected at once and does not wait
    // for the running one.
    EXPECT_EQ(queued.wait(), platform::ReplyOutcome(std::unexpected(std::string("the application is shutting down"))));
    release.count_down();
    stopper.join();
    // Read without waiting: by the time stop has returned, the running call has finished with its
    // own answer.
    EXPECT_EQ(running.outcome(), platform::ReplyOutcome(nlohmann::json("finished")));

    ReplyRecorder late;
    commands.submit(call("late", late));
    // Also read without waiting, so submit has to reject the call itself after a stop.
    EXPECT_EQ(late.outcome(), platform::ReplyOutcome(std::unexpected(std::string("the application is shutting down"))));
}

}

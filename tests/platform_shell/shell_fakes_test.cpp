// The fakes behave like the shell where the application's tests rely on
// it: posts, tasks, windows, events, dialogs.
#include "platform/fake/fake_file_dialog.h"
#include "platform/fake/fake_shell.h"
#include "platform/fake/fake_url_opener.h"
#include "support/wait_until.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <atomic>
#include <optional>
#include <thread>

namespace {

using namespace platform;

TEST(FakeMainThread, runs_main_thread_posts_at_once_and_queues_the_others_in_order)
{
    FakeMainThread main_thread;
    std::vector<int> order;
    // By default the thread that constructs the fake counts as the main one, so this task has run
    // before `post` returns.
    main_thread.post([&] { order.push_back(0); });
    EXPECT_THAT(order, testing::ElementsAre(0));

    std::thread([&] {
        EXPECT_FALSE(main_thread.is_main_thread());
        // Three tasks are queued from a foreign thread. Each posts again when it runs, which by
        // then happens on the main thread.
        for (int n = 1; n <= 3; ++n)
            main_thread.post([&order, n, &main_thread] {
                order.push_back(n);
                // A post from inside a running task is a main-thread post.
                main_thread.post([&order, n] { order.push_back(n * 10); });
            });
    }).join();
    EXPECT_EQ(main_thread.pending_count_for_testing(), 3u);
    EXPECT_EQ(order.size(), 1u);
    // The count covers queued tasks only: 3, not 6, because the inner posts run in place. That is
    // also why 10 comes straight after 1 and not after 3.
    EXPECT_EQ(main_thread.run_pending_for_testing(), 3u);
    EXPECT_THAT(order, testing::ElementsAre(0, 1, 10, 2, 20, 3, 30));
}

TEST(FakeMainThread, with_nobody_as_main_every_post_waits)
{
    // Here even the constructing thread is not the main one, so a test decides when each post runs
    // by calling `run_pending_for_testing`.
    FakeMainThread main_thread(MainThreadIs::Nobody);
    int ran = 0;
    main_thread.post([&] { ++ran; });
    EXPECT_EQ(ran, 0);
    EXPECT_FALSE(main_thread.is_main_thread());
    main_thread.run_pending_for_testing();
    EXPECT_EQ(ran, 1);
}

TEST(FakeMainThread, runs_a_delayed_post_once_its_delay_has_passed_or_when_played)
{
    FakeMainThread main_thread;
    std::vector<int> order;
    // The long delay is posted first, so a plain first-in queue would either block on it or run it
    // too early.
    main_thread.post_delayed(std::chrono::hours(1), [&] { order.push_back(2); });
    main_thread.post_delayed(std::chrono::milliseconds(0), [&] { order.push_back(1); });
    EXPECT_TRUE(order.empty()) << "a delayed post from the main thread waits as well";
    EXPECT_EQ(main_thread.run_pending_for_testing(), 1u) << "only the post whose delay has passed";
    EXPECT_THAT(order, testing::ElementsAre(1));
    // Lists the delays still waiting, in milliseconds. The post that ran is gone, and the one-hour
    // post remains.
    EXPECT_EQ(main_thread.delays_for_testing(), std::vector { std::chrono::milliseconds(std::chrono::hours(1)) });

    // From here on a passed delay is no longer enough: even a delay of zero stays out of
    // `run_pending_for_testing`.
    main_thread.hold_delays_for_testing();
    main_thread.post_delayed(std::chrono::milliseconds(0), [&] { order.push_back(3); });
    EXPECT_EQ(main_thread.run_pending_for_testing(), 0u) << "held until played";
    // Plays both waiting posts without the hour passing, and does so from a thread that is not the
    // main one. They run in the order posted, 2 before 3, although the second has the shorter
    // delay.
    std::thread([&] { EXPECT_EQ(main_thread.run_delayed_for_testing(), 2u); }).join();
    EXPECT_THAT(order, testing::ElementsAre(1, 2, 3));
    EXPECT_TRUE(main_thread.delays_for_testing().empty());
}

TEST(FakeTaskRuntime, runs_tasks_as_asked)
{
    FakeTaskRuntime tasks(FakeTaskMode::Queued);
    int ran = 0;
    ASSERT_TRUE(tasks.spawn([&] { ++ran; }));
    ASSERT_TRUE(tasks.spawn_blocking([&] { ++ran; }));
    EXPECT_EQ(ran, 0);
    // Ordinary and blocking tasks are both run by this call, and both are in the count it returns.
    EXPECT_EQ(tasks.run_pending_for_testing(), 2u);
    EXPECT_EQ(ran, 2);

    // The mode can change on a live runtime; the counters at the end still include the tasks
    // spawned under the earlier modes.
    tasks.set_mode_for_testing(FakeTaskMode::Inline);
    ASSERT_TRUE(tasks.spawn([&] { ++ran; }));
    EXPECT_EQ(ran, 3);

    tasks.set_mode_for_testing(FakeTaskMode::Threads);
    std::atomic<bool> elsewhere { false };
    auto const self = std::this_thread::get_id();
    ASSERT_TRUE(tasks.spawn([&] { elsewhere = std::this_thread::get_id() != self; }));
    // Needed before `elsewhere` is read, and before the test's locals go, as the task refers to
    // them from another thread.
    tasks.wait_for_tasks_for_testing();
    EXPECT_TRUE(elsewhere);

    tasks.fail_spawns_for_testing(true);
    EXPECT_FALSE(tasks.spawn([] {}));
    // Three successful spawns, one per mode. The failed one is not counted, and the blocking one
    // has its own counter.
    EXPECT_EQ(tasks.spawned_count(), 3u);
    EXPECT_EQ(tasks.blocking_count(), 1u);
}

TEST(FakeShell, records_window_operations_and_events)
{
    FakeShell shell;
    auto& overlay = shell.add_window_for_testing("overlay");
    EXPECT_EQ(shell.window("overlay"), &overlay);
    EXPECT_EQ(shell.window("main"), nullptr);

    ASSERT_TRUE(overlay.set_inner_size({ 430, 210 }));
    // The failure is set for one kind of operation only, so the calls around it still succeed.
    overlay.fail_for_testing(WindowOperationKind::SetPosition, true);
    EXPECT_FALSE(overlay.set_position({ 1010, 1484 }));
    ASSERT_TRUE(overlay.set_ignore_cursor_events(IgnoreCursorEvents::Yes));
    ASSERT_TRUE(overlay.show());
    // The refused move is listed too: the record holds what was asked of the window, while the
    // position checked below holds what took effect.
    EXPECT_THAT(overlay.operations(),
        testing::ElementsAre(WindowOperation(WindowSetInnerSize { { 430, 210 } }), WindowOperation(WindowSetPosition { { 1010, 1484 } }),
            WindowOperation(WindowSetIgnoreCursorEvents { IgnoreCursorEvents::Yes }), WindowOperation(WindowShow {})));
    EXPECT_TRUE(overlay.visible());
    EXPECT_EQ(overlay.position(), (PhysicalPosition { 0, 0 })) << "a failed move leaves the window where it was";
    // Once the window no longer exists, its operations fail without a failure being set for them.
    overlay.set_exists_for_testing(false);
    EXPECT_FALSE(overlay.hide());

    ASSERT_TRUE(shell.emit("zorvane://status", { { "sessionState", "idle" }, { "engine", "mock" } }));
    shell.add_window_for_testing("main");
    ASSERT_TRUE(shell.emit_to("main", "zorvane://navigate", "refinement"));
    // No window has this name, so the call fails and leaves no event behind; the count of two
    // below relies on that.
    EXPECT_FALSE(shell.emit_to("sidebar", "zorvane://toast", nullptr));
    auto const events = shell.emitted_events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].target, std::nullopt);
    EXPECT_EQ(events[1].target, "main");
    EXPECT_EQ(shell.events_named("zorvane://navigate").front().payload, "refinement");
    // Compared as text because the order matters: a JSON object that sorted its keys would put
    // "engine" first.
    EXPECT_EQ(events[0].payload.dump(), R"({"sessionState":"idle","engine":"mock"})") << "members stay in the order they were built";

    shell.quit(0);
    EXPECT_EQ(shell.quit_status(), 0);
}

// A detached thread may take the shell's handle just before the test ends
// the shell, and then call into it: the end waits until it lets go.
TEST(FakeShell, its_end_waits_for_the_handles_taken_before_it)
{
    // Held in an optional so that its destructor can be run at a chosen moment and from another
    // thread.
    std::optional<FakeShell> shell(std::in_place);
    WeakShell const weak = shell->weak_from_this();
    SharedShell held = weak.lock();
    ASSERT_TRUE(held);

    std::atomic<bool> ended { false };
    // The reset blocks as long as `held` exists, so it needs a thread of its own; run here it
    // would never return.
    std::thread ending([&] {
        shell.reset();
        ended = true;
    });
    // The shell's own handle is let go first.
    ASSERT_TRUE(test_support::wait_until([&] { return weak.use_count() == 1; })) << "the end has begun";
    // The destructor has begun but must still be waiting, so calls through the handle find members
    // that are not yet destroyed.
    EXPECT_TRUE(held->emit("zorvane://status", nullptr)) << "the shell is still whole";
    EXPECT_EQ(held->managed_state().get<int>(), nullptr);
    EXPECT_FALSE(ended) << "the end waits for the handle";
    // Must come before the join. The ending thread waits for this handle, so joining first would
    // deadlock.
    held.reset();
    ending.join();
    EXPECT_TRUE(ended);
    EXPECT_EQ(weak.lock(), nullptr);
}

TEST(FakeFileDialog, answers_in_order_and_refuses_the_main_thread)
{
    FakeMainThread main_thread;
    FakeFileDialog dialog(main_thread);
    // Refused because the constructing thread is the main one. The refusal is not recorded either:
    // the three requests counted below are those of the other thread.
    EXPECT_FALSE(dialog.open_file({ .title = "选择要识别的音频" }));

    // Answers are used up in the order given, one per dialog. The third call finds none left and
    // gets a success without a path, which differs from the error of the second.
    dialog.answer_for_testing(std::optional<std::filesystem::path>("/tmp/a.wav"));
    dialog.answer_for_testing(std::unexpected(Error::message("no display")));
    std::vector<ErrorOr<std::optional<std::filesystem::path>>> answers;
    std::thread([&] {
        for (int i = 0; i < 3; ++i)
            answers.push_back(dialog.open_file({ .title = "选择要识别的音频", .filters = { { "音频", { "wav" } } } }));
    }).join();
    ASSERT_EQ(answers.size(), 3u);
    ASSERT_TRUE(answers[0]);
    EXPECT_EQ(*answers[0], std::filesystem::path("/tmp/a.wav"));
    EXPECT_FALSE(answers[1]);
    ASSERT_TRUE(answers[2]);
    EXPECT_EQ(*answers[2], std::nullopt);
    EXPECT_EQ(dialog.requests().size(), 3u);
    EXPECT_EQ(dialog.requests()[0].filters[0].extensions[0], "wav");
}

TEST(FakeUrlOpener, records_web_addresses_only)
{
    FakeUrlOpener opener;
    EXPECT_TRUE(opener.open_url("https://www.google.com/chrome/"));
    // Refused for its scheme, before any failure is set. Neither this nor the failed call below
    // reaches the list of opened addresses.
    EXPECT_FALSE(opener.open_url("x-apple.systempreferences:com.apple.Keyboard-Settings.extension"));
    opener.fail_for_testing(true);
    EXPECT_FALSE(opener.open_url("https://example.com/"));
    EXPECT_THAT(opener.opened(), testing::ElementsAre("https://www.google.com/chrome/"));
}

}

// The GTK shell's main-thread queue, on the default GLib context without
// a display: posts from other threads run on the loop in the order posted,
// posts from the loop's own thread run at once, and a closed queue drops
// its tasks so nobody waits for them forever. A delayed post runs on the
// loop once its delay has passed, never inside the call, and a closed queue
// drops it too.
#include "platform/linux/gtk_main_thread.h"

#include <future>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Each pass is non-blocking, so the deadline is checked even when the loop has nothing to
// dispatch. A timeout returns quietly, which is why callers assert the awaited state afterwards.
void iterate_until(std::function<bool()> const& done)
{
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done() && std::chrono::steady_clock::now() < deadline)
        g_main_context_iteration(nullptr, FALSE);
}

TEST(GtkMainThread, runs_posts_of_other_threads_on_the_loop_in_order)
{
    platform::GtkMainThread main_thread;
    EXPECT_TRUE(main_thread.is_main_thread());
    constexpr int per_thread = 200;
    // No lock guards this or the flag below: posters only queue closures that refer to them, and
    // the closures run on the thread that iterates the loop.
    std::vector<std::pair<int, int>> ran; // (thread, n), touched only on the loop
    bool all_on_main = true;
    std::vector<std::thread> posters;
    for (int thread = 0; thread < 4; ++thread) {
        // The thread number is captured by value because the loop changes it while earlier posters
        // still run. Each queued task copies `n` for the same reason.
        posters.emplace_back([&, thread] {
            EXPECT_FALSE(main_thread.is_main_thread());
            for (int n = 0; n < per_thread; ++n)
                main_thread.post([&, thread, n] {
                    all_on_main = all_on_main && main_thread.is_main_thread();
                    ran.emplace_back(thread, n);
                });
        });
    }
    // Joining before the first iteration means all 800 tasks are queued by then, and that the
    // check for an empty list races with nobody.
    for (auto& poster : posters)
        poster.join();
    EXPECT_TRUE(ran.empty()) << "nothing runs before the loop does";
    iterate_until([&] { return ran.size() == 4 * per_thread; });
    ASSERT_EQ(ran.size(), 4u * per_thread);
    EXPECT_TRUE(all_on_main);
    // Order is promised per poster, not between posters. The sequence (0,0), (1,0), (0,1) passes,
    // while (0,1) arriving before (0,0) fails because `next[0]` is still 0.
    std::vector<int> next(4, 0);
    for (auto [thread, n] : ran)
        EXPECT_EQ(n, next[thread]++) << "thread " << thread;
}

TEST(GtkMainThread, runs_a_post_from_the_main_thread_at_once)
{
    platform::GtkMainThread main_thread;
    std::vector<int> order;
    // The inner post must finish before the outer task goes on. If it were queued instead, the
    // order would be 1, 3, 2.
    main_thread.post([&] {
        order.push_back(1);
        main_thread.post([&] { order.push_back(2); });
        order.push_back(3);
    });
    EXPECT_THAT(order, testing::ElementsAre(1, 2, 3));
}

TEST(GtkMainThread, a_closed_queue_drops_its_tasks_and_breaks_their_promises)
{
    platform::GtkMainThread main_thread;
    // The promise is moved into the task, leaving the task as its owner. Dropping the task
    // therefore destroys the promise unset, and the future reports that as an error.
    auto queued = std::make_shared<std::promise<int>>();
    auto answer = queued->get_future();
    // The thread is joined before the queue closes, so the task is certainly queued and still
    // unrun, as nothing has iterated the loop.
    std::thread([&] { main_thread.post([queued = std::move(queued)] { queued->set_value(1); }); }).join();
    main_thread.close();
    iterate_until([] { return true; });
    EXPECT_THROW(answer.get(), std::future_error);

    bool ran = false;
    // Posts after the close are tried from both sides, since a main-thread post takes the
    // immediate path and needs its own refusal.
    std::thread([&] { main_thread.post([&] { ran = true; }); }).join();
    main_thread.post([&] { ran = true; });
    // The iteration returns whether it dispatched anything, so this drains whatever is ready and
    // stops at the first idle pass.
    while (g_main_context_iteration(nullptr, FALSE)) { }
    EXPECT_FALSE(ran);
}

TEST(GtkMainThread, runs_a_delayed_post_on_the_loop_after_its_delay)
{
    platform::GtkMainThread main_thread;
    using Clock = std::chrono::steady_clock;
    std::vector<int> order;
    bool on_main = false;
    // Read before the call, so the measured span includes the whole delay and can't come out
    // shorter than 60 ms through the order of the clock reads.
    auto const posted = Clock::now();
    Clock::time_point ran_at;
    main_thread.post_delayed(std::chrono::milliseconds(60), [&] {
        on_main = main_thread.is_main_thread();
        ran_at = Clock::now();
        order.push_back(2);
    });
    // Posted second but due first: 1 ms against 60 ms. The expected order 1, 2 shows that the due
    // time decides, not the order of posting.
    std::thread([&] { main_thread.post_delayed(std::chrono::milliseconds(1), [&] { order.push_back(1); }); }).join();
    EXPECT_TRUE(order.empty()) << "a delayed post from the main thread waits as well";
    iterate_until([&] { return order.size() == 2; });
    EXPECT_THAT(order, testing::ElementsAre(1, 2));
    EXPECT_TRUE(on_main);
    EXPECT_GE(ran_at - posted, std::chrono::milliseconds(60));
}

TEST(GtkMainThread, a_closed_queue_drops_its_delayed_posts_unrun)
{
    // Declared outside the inner scope so that it outlives the queue, because the tasks refer to
    // it.
    bool ran = false;
    auto held = std::make_shared<std::promise<int>>();
    auto answer = held->get_future();
    {
        platform::GtkMainThread main_thread;
        main_thread.post_delayed(std::chrono::milliseconds(1), [&ran, held = std::move(held)] {
            ran = true;
            held->set_value(1);
        });
        // The loop has not been iterated yet, so the first task is still waiting here even if its
        // 1 ms has already passed.
        main_thread.close();
        main_thread.post_delayed(std::chrono::milliseconds(1), [&] { ran = true; });
    }
    // Twenty milliseconds is well past both 1 ms delays, so a timer that outlived the queue would
    // fire within this loop and show up in the checks below.
    auto const until = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
    while (std::chrono::steady_clock::now() < until)
        g_main_context_iteration(nullptr, FALSE);
    EXPECT_FALSE(ran);
    EXPECT_THROW(answer.get(), std::future_error);
}

}

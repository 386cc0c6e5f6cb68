// The shell's task runtime never makes a task wait for another one.
#include "platform/task_runtime_pool.h"

#include "core/thread.h"
#include "support/wait_until.h"

#include <atomic>
#include <gtest/gtest.h>
#include <latch>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;

TEST(TaskRuntimePool, blocked_tasks_never_starve_the_next_one)
{
    platform::TaskRuntimePool pool;
    // Every task waits until all of them run: with a fixed number of
    // threads this would never finish.
    constexpr int count = 48;
    std::latch all_running(count);
    std::latch finished(count);
    std::atomic<int> named { 0 };
    for (int i = 0; i < count; ++i) {
        auto spawned = (i % 2 == 0 ? pool.spawn_blocking([&] {
            all_running.arrive_and_wait();
            named += core::current_thread_name() == "zorvane-task";
            finished.count_down();
        })
                                   : pool.spawn([&] {
                                         all_running.arrive_and_wait();
                                         named += core::current_thread_name() == "zorvane-task";
                                         finished.count_down();
                                     }));
        ASSERT_TRUE(spawned);
    }
    finished.wait();
    EXPECT_EQ(named.load(), count);
}

TEST(TaskRuntimePool, idle_workers_take_new_tasks_and_a_throwing_task_harms_no_other)
{
    platform::TaskRuntimePool pool;
    std::latch first(1);
    ASSERT_TRUE(pool.spawn([&] {
        first.count_down();
        throw std::runtime_error("a failing command body");
    }));
    first.wait();
    auto wait_until_idle = [&] { return test_support::wait_until([&] { return pool.idle_count_for_testing() == 1; }); };
    ASSERT_TRUE(wait_until_idle());

    for (int round = 0; round < 5; ++round) {
        std::latch done(1);
        ASSERT_TRUE(pool.spawn([&] { done.count_down(); }));
        done.wait();
        ASSERT_TRUE(wait_until_idle());
    }
    EXPECT_EQ(pool.worker_count_for_testing(), 1u);
}

TEST(TaskRuntimePool, workers_that_stay_idle_end)
{
    platform::TaskRuntimePool pool({ .idle_timeout = 20ms });
    std::latch done(1);
    ASSERT_TRUE(pool.spawn([&] { done.count_down(); }));
    done.wait();
    EXPECT_TRUE(test_support::wait_until([&] { return pool.worker_count_for_testing() == 0; }));
}

}

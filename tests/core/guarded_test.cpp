/*
 * Checks a value that can be reached only while its lock is held, either through a guard from
 * lock() or a callback given to with_locked(). An exception that leaves the callback poisons the
 * lock, and both ways in then answer with an error. The remaining tests cover what must not poison
 * it, and counting from several threads.
 */
#include "core/guarded.h"

#include "core/thread.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

TEST(Guarded, GuardGivesTheValueAndReleasesTheLock)
{
    core::Guarded<std::vector<int>> guarded;
    {
        // lock() gives a result that holds the guard, so one dereference reaches the guard and a
        // second the vector. The block ends the guard's life before with_locked takes the lock
        // again.
        auto guard = guarded.lock();
        ASSERT_TRUE(guard);
        (*guard)->push_back(1);
        (**guard).push_back(2);
    }
    auto size = guarded.with_locked([](std::vector<int>& values) { return values.size(); });
    EXPECT_EQ(size, 2u);
    EXPECT_TRUE(guarded.with_locked([](std::vector<int>& values) { values.clear(); }));
    EXPECT_FALSE(guarded.is_poisoned());
}

TEST(Guarded, InPlaceConstruction)
{
    core::Guarded<std::string> guarded(std::in_place, 3, 'x');
    EXPECT_EQ(guarded.with_locked([](std::string& text) { return text; }), "xxx");
}

TEST(Guarded, ExceptionWhileHeldPoisonsForGood)
{
    core::Guarded<int> guarded(0);
    EXPECT_THROW(guarded.with_locked([](int& value) {
        value = 1;
        throw std::runtime_error("half done");
    }),
        std::runtime_error);
    // The 1 written before the throw may be half-finished state, so it is not handed out again.
    EXPECT_TRUE(guarded.is_poisoned());

    auto guard = guarded.lock();
    ASSERT_FALSE(guard);
    EXPECT_EQ(guard.error().text(), "poisoned lock: another task failed inside");
    auto result = guarded.with_locked([](int& value) { return value; });
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text(), core::kPoisonedLockText);
}

TEST(Guarded, GuardTakenDuringUnwindingDoesNotPoison)
{
    core::Guarded<int> guarded(0);
    struct LocksInDestructor {
        core::Guarded<int>& guarded;
        ~LocksInDestructor()
        {
            // Taken and released while an exception is already in flight:
            // this holder did not fail.
            auto guard = guarded.lock();
            if (guard)
                **guard = 7;
        }
    };
    try {
        // Destroyed while the exception unwinds this block, before the handler is entered.
        LocksInDestructor locker { guarded };
        throw std::runtime_error("elsewhere");
    } catch (std::runtime_error const&) {
    }
    EXPECT_FALSE(guarded.is_poisoned());
    EXPECT_EQ(guarded.with_locked([](int& value) { return value; }), 7);
}

TEST(Guarded, PoisonForTestingAndMovedGuards)
{
    core::Guarded<int> guarded(5);
    {
        auto guard = guarded.lock();
        ASSERT_TRUE(guard);
        // Both guards are destroyed at the end of the block, moved first; neither may poison.
        auto moved = std::move(*guard);
        *moved = 6;
    }
    EXPECT_FALSE(guarded.is_poisoned());
    guarded.poison_for_testing();
    EXPECT_TRUE(guarded.is_poisoned());
    EXPECT_FALSE(guarded.lock());
    EXPECT_FALSE(guarded.lock()) << "a refused lock leaves the mutex free";
}

TEST(Guarded, SerialisesThreads)
{
    core::Guarded<long> counter(0);
    std::vector<core::Thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.push_back(core::start_named_thread("zorvane-test-count", [&] {
            for (int n = 0; n < 10000; ++n)
                (void)counter.with_locked([](long& value) { ++value; });
        }).value());
    }
    // Joining first means all 4 * 10000 increments are done; a lost update would give less than
    // 40000.
    for (auto& thread : threads)
        ASSERT_TRUE(thread.join());
    EXPECT_EQ(counter.with_locked([](long& value) { return value; }), 40000);
}

}

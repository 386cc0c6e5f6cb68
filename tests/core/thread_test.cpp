/*
 * Tests core::start_named_thread and the handle it returns: names, stack size, detaching, joining
 * and failure. Each test checks the returned result before going through it to the handle. Thread
 * bodies report back through captured locals, read once the thread is over, or through a channel
 * where the thread is still running or detached.
 */
#include "core/thread.h"

#include "core/channel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Must run on the thread being asked about: the kernel id picks that thread's own entry, whereas
// /proc/self/comm would name the main thread. getline drops the line feed that ends the entry.
std::string os_name_of_current_thread()
{
    std::ifstream comm("/proc/self/task/" + std::to_string(::syscall(SYS_gettid)) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

struct NameCase {
    std::string name;
    std::string os_name;
};

TEST(Thread, KeepsTheFullNameAndGivesTheSystemFifteenBytes)
{
    // Linux keeps 16 bytes for a thread name, the terminator included. The first name has 16
    // characters and loses its last; the third has exactly 15 and stays whole.
    NameCase const cases[] = {
        { "zorvane-live-asr", "zorvane-live-as" },
        { "zorvane-worker-reader", "zorvane-worker-" },
        { "zorvane-15bytes", "zorvane-15bytes" },
        { "short", "short" },
    };
    for (auto const& c : cases) {
        std::string seen_name, seen_os_name;
        auto thread = core::start_named_thread(c.name, [&] {
            seen_name = core::current_thread_name();
            seen_os_name = os_name_of_current_thread();
        });
        ASSERT_TRUE(thread) << thread.error().text();
        // The body writes both strings without a lock, so they may be read only after this join.
        ASSERT_TRUE(thread->join());
        EXPECT_EQ(seen_name, c.name);
        EXPECT_EQ(seen_os_name, c.os_name);
        EXPECT_EQ(core::os_thread_name(c.name), c.os_name);
    }
}

TEST(Thread, NameIsVisibleFromOtherThreadsWhileItRuns)
{
    auto [started_tx, started_rx] = core::make_channel<pid_t>();
    auto [finish_tx, finish_rx] = core::make_channel<int>();
    // The body sends its id and then blocks, which keeps its /proc entry in place while the test
    // reads it.
    auto thread = core::start_named_thread("zorvane-worker-reader", [&, started = started_tx] {
        (void)started.send(static_cast<pid_t>(::syscall(SYS_gettid)));
        (void)finish_rx.recv();
    });
    ASSERT_TRUE(thread);
    pid_t tid = started_rx.recv_timeout(10s).value();
    std::ifstream comm("/proc/self/task/" + std::to_string(tid) + "/comm");
    std::string name;
    std::getline(comm, name);
    EXPECT_EQ(name, "zorvane-worker-");
    // No value is ever sent here: the disconnect is what ends recv(), and the join below would
    // hang without it.
    finish_tx.disconnect();
    ASSERT_TRUE(thread->join());
}

TEST(Thread, LargeStack)
{
    size_t stack_size = 0;
    auto thread = core::start_named_thread("zorvane-context", [&] {
        pthread_attr_t attributes;
        // Asks the running thread for its real attributes. If the call fails, stack_size stays 0
        // and the last check fails.
        if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
            pthread_attr_getstacksize(&attributes, &stack_size);
            pthread_attr_destroy(&attributes);
        }
    },
        { .stack_size = core::kLargeThreadStackSize });
    ASSERT_TRUE(thread);
    ASSERT_TRUE(thread->join());
    EXPECT_GE(stack_size, 8u * 1024 * 1024);
}

TEST(Thread, AnEscapingExceptionIsLoggedAndReportedByJoin)
{
    testing::internal::CaptureStderr();
    auto thread = core::start_named_thread("zorvane-test-throw", [] { throw std::runtime_error("boom"); });
    ASSERT_TRUE(thread);
    // The join comes before the capture ends, so that the log line is already written.
    auto joined = thread->join();
    std::string log = testing::internal::GetCapturedStderr();
    ASSERT_FALSE(joined);
    EXPECT_EQ(joined.error().text(), "thread zorvane-test-throw ended by an exception: boom");
    EXPECT_NE(log.find("thread zorvane-test-throw ended by an exception: boom"), std::string::npos) << log;
    // A join that reports an exception still uses up the handle.
    EXPECT_FALSE(thread->joinable());
    EXPECT_EQ(thread->join().error().text(), "thread is not joinable");
}

TEST(Thread, DetachedThreadRunsOnItsOwn)
{
    auto [tx, rx] = core::make_channel<std::string>();
    // The sender is captured by copy; with no join possible, the message is the only sign that the
    // body ran.
    auto thread = core::start_named_thread("zorvane-detached", [tx] { (void)tx.send(core::current_thread_name()); },
        { .detached = core::Detached::Yes });
    ASSERT_TRUE(thread);
    EXPECT_FALSE(thread->joinable());
    EXPECT_EQ(rx.recv_timeout(10s).value(), "zorvane-detached");
}

TEST(Thread, HandleJoinsWhenItGoesAway)
{
    std::atomic<bool> done { false };
    {
        // The sleep outlasts the block, so done is true afterwards only if the handle's destructor
        // waits.
        auto thread = core::start_named_thread("zorvane-test-late", [&] {
            std::this_thread::sleep_for(50ms);
            done = true;
        });
        ASSERT_TRUE(thread);
    }
    EXPECT_TRUE(done);
}

TEST(Thread, CreationFailureIsAnError)
{
    // A stack below the system minimum is refused before any thread exists.
    bool ran = false;
    auto thread = core::start_named_thread("zorvane-tiny", [&] { ran = true; }, { .stack_size = 1 });
    ASSERT_FALSE(thread);
    EXPECT_EQ(thread.error().text(), "pthread_attr_setstacksize: Invalid argument");
    EXPECT_FALSE(ran);
}

}

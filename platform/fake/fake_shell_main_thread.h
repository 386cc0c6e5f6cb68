// FakeMainThread: a MainThread for headless tests.
//
// Like the GTK one, a post from the main thread runs at once and a post
// from any other thread waits in a FIFO queue, here until a test calls
// `run_pending_for_testing()`, which runs the queue in order on the calling
// thread as the main thread (tasks posted meanwhile run in the same call).
// The main thread is the thread that built the fake, or nobody at all
// (`MainThreadIs::Nobody`), in which case every post waits in the queue, as
// posts from the shell's command thread do. Any thread may post.
//
// A delayed post waits beside the queue and joins it in `run_pending_for_testing`
// once its delay has passed, as a timer of the loop would; a test that plays
// the delays itself holds them (`hold_delays_for_testing`), so that they run only
// in `run_delayed_for_testing`. The fake's end drops what still waits.
#pragma once

#include "platform/main_thread.h"

#include <chrono>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace platform {

enum class MainThreadIs {
    Constructor,
    Nobody,
};

class FakeMainThread final : public MainThread {
public:
    explicit FakeMainThread(MainThreadIs main_is = MainThreadIs::Constructor);

    void post(std::function<void()> task) override;
    void post_delayed(std::chrono::milliseconds delay, std::function<void()> task) override;
    bool is_main_thread() const override;

    // Returns how many tasks ran.
    std::size_t run_pending_for_testing();
    std::size_t pending_count_for_testing() const;

    // Delayed posts then wait until `run_delayed_for_testing`, whatever the time.
    void hold_delays_for_testing();
    // The delays of the posts still waiting, in the order posted.
    std::vector<std::chrono::milliseconds> delays_for_testing() const;
    // Runs every waiting delayed post now, in the order posted, on the calling
    // thread as the main thread; returns how many ran.
    std::size_t run_delayed_for_testing();

private:
    using Clock = std::chrono::steady_clock;
    struct Delayed {
        Clock::time_point due;
        std::chrono::milliseconds delay;
        std::function<void()> task;
    };

    // Marks the calling thread as the main thread until the scope ends.
    class AsMainThread;

    void queue_due_delays();

    mutable std::mutex m_mutex;
    std::deque<std::function<void()>> m_queue;
    std::vector<Delayed> m_delayed;
    bool m_delays_held { false };
    std::thread::id m_main_thread;
    std::thread::id m_running_thread; // the thread inside run_pending
};

}

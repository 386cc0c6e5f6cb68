// FakeMainThread: a MainThread for headless tests.
//
// Like the GTK one, a post from the main thread runs at once and a post
// from any other thread waits in a FIFO queue, here until a test calls
// `run_pending_for_testing()`, which runs the queue in order on the calling
// thread as the main thread (tasks posted meanwhile run in the same call).
// The main thread is the thread that built the fake, or nobody at all
// (`MainThreadIs::Nobody`), in which case every post waits in the queue, as
// posts from the shell's command thread do. Any thread may post.
#pragma once

#include "platform/main_thread.h"

#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace platform {

enum class MainThreadIs {
    Constructor,
    Nobody,
};

class FakeMainThread final : public MainThread {
public:
    explicit FakeMainThread(MainThreadIs main_is = MainThreadIs::Constructor);

    void post(std::function<void()> task) override;
    bool is_main_thread() const override;

    // Returns how many tasks ran.
    std::size_t run_pending_for_testing();
    std::size_t pending_count_for_testing() const;

private:
    mutable std::mutex m_mutex;
    std::deque<std::function<void()>> m_queue;
    std::thread::id m_main_thread;
    std::thread::id m_running_thread; // the thread inside run_pending
};

}

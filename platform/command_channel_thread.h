// CommandThread: the one serial thread that runs the application's
// command handler.
//
// `submit` may be called from any thread and never waits for the handler:
// calls queue up and run one at a time in the order they were submitted, on
// the thread "zorvane-command". Each call runs behind a noexcept filter: an
// exception becomes the call's rejection. A call the handler does not know
// is rejected with the not-found text. `stop` (also run by the destructor)
// lets the running call finish, rejects the queued ones and joins.
#pragma once

#include "core/error.h"
#include "core/thread.h"
#include "platform/command_channel.h"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace platform {

using core::Error;
using core::ErrorOr;

class CommandThread {
public:
    explicit CommandThread(CommandHandler handler);
    ~CommandThread();

    CommandThread(CommandThread const&) = delete;
    CommandThread& operator=(CommandThread const&) = delete;

    ErrorOr<void> start();
    void submit(Invocation invocation);
    void stop();

private:
    void run();
    void dispatch(Invocation& invocation) noexcept;

    CommandHandler m_handler;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Invocation> m_queue;
    bool m_stopping { false };
    core::Thread m_thread;
};

}

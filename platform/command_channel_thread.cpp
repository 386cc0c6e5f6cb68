/*
 * Passes calls through one locked queue to a single worker. `start` must succeed before `submit`
 * accepts a call, and `stop` is final, since nothing clears `m_stopping`.
 */
#include "platform/command_channel_thread.h"

#include "core/exception_filter.h"

namespace platform {

CommandThread::CommandThread(CommandHandler handler)
    : m_handler(std::move(handler))
{
}

CommandThread::~CommandThread()
{
    stop();
}

ErrorOr<void> CommandThread::start()
{
    m_thread = TRY(core::start_named_thread("zorvane-command", [this] { run(); }));
    return {};
}

void CommandThread::submit(Invocation invocation)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_stopping && m_thread.joinable()) {
            m_queue.push_back(std::move(invocation));
            m_wake.notify_one();
            return;
        }
    }
    // Reached before `start` as well as after `stop`. The lock is already released, so the reply's
    // sink does not run under the mutex.
    std::move(invocation.reply).reject(kShuttingDownText);
}

void CommandThread::stop()
{
    std::deque<Invocation> dropped;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        // Emptying the queue in the same locked step that sets the flag lets the worker find
        // nothing left and return, while the waiting calls are rejected here.
        dropped.swap(m_queue);
    }
    m_wake.notify_all();
    for (auto& invocation : dropped)
        std::move(invocation.reply).reject(kShuttingDownText);
    if (m_thread.joinable())
        (void)m_thread.join();
}

void CommandThread::run()
{
    for (;;) {
        // Made anew each round, so a reply the handler left pending is rejected by its destructor
        // before the next call is taken.
        Invocation invocation;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [&] { return m_stopping || !m_queue.empty(); });
            if (m_queue.empty())
                return;
            invocation = std::move(m_queue.front());
            m_queue.pop_front();
        }
        dispatch(invocation);
    }
}

void CommandThread::dispatch(Invocation& invocation) noexcept
{
    core::filter_exceptions([&] {
        if (!m_handler || m_handler(invocation) == Handled::No) {
            // The handler may have answered or moved the reply away already; a second settle would
            // trip the assert in `settle`.
            if (invocation.reply.is_pending())
                std::move(invocation.reply).reject(command_not_found_text(invocation.command));
        }
    }, [&](std::string const& text) {
        core::run_logged("rejecting a failed command", [&] {
            if (invocation.reply.is_pending())
                std::move(invocation.reply).reject(command_failed_text(invocation.command, text));
        });
    });
}

}

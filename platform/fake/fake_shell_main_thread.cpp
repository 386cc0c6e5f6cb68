#include "platform/fake/fake_shell_main_thread.h"

namespace platform {

FakeMainThread::FakeMainThread(MainThreadIs main_is)
{
    if (main_is == MainThreadIs::Constructor)
        m_main_thread = std::this_thread::get_id();
}

bool FakeMainThread::is_main_thread() const
{
    std::lock_guard lock(m_mutex);
    auto const self = std::this_thread::get_id();
    return self == m_main_thread || self == m_running_thread;
}

void FakeMainThread::post(std::function<void()> task)
{
    if (is_main_thread()) {
        task();
        return;
    }
    std::lock_guard lock(m_mutex);
    m_queue.push_back(std::move(task));
}

std::size_t FakeMainThread::run_pending_for_testing()
{
    std::size_t ran = 0;
    auto const previous = [&] {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_running_thread, std::this_thread::get_id());
    }();
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard lock(m_mutex);
            if (m_queue.empty())
                break;
            task = std::move(m_queue.front());
            m_queue.pop_front();
        }
        task();
        ++ran;
    }
    std::lock_guard lock(m_mutex);
    m_running_thread = previous;
    return ran;
}

std::size_t FakeMainThread::pending_count_for_testing() const
{
    std::lock_guard lock(m_mutex);
    return m_queue.size();
}

}

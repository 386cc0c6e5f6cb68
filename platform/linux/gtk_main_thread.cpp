#include "platform/linux/gtk_main_thread.h"

#include "core/exception_filter.h"

#include <cassert>

namespace platform {

GtkMainThread::GtkMainThread()
    : m_main_thread(std::this_thread::get_id())
{
}

GtkMainThread::~GtkMainThread()
{
    drop_queue();
}

bool GtkMainThread::is_main_thread() const
{
    return std::this_thread::get_id() == m_main_thread;
}

void GtkMainThread::post(std::function<void()> task)
{
    if (is_main_thread()) {
        {
            std::lock_guard lock(m_mutex);
            if (m_closed)
                return;
        }
        core::run_logged("a main-thread task", [&] { task(); });
        return;
    }
    std::function<void()> dropped;
    {
        std::lock_guard lock(m_mutex);
        if (m_closed) {
            // Destroyed outside the lock: its captures may post again.
            dropped = std::move(task);
        } else {
            m_queue.push_back(std::move(task));
            if (m_source == 0)
                m_source = g_idle_add_full(G_PRIORITY_DEFAULT, &GtkMainThread::drain, this, nullptr);
        }
    }
}

void GtkMainThread::close()
{
    assert(is_main_thread());
    drop_queue();
}

void GtkMainThread::drop_queue()
{
    std::deque<std::function<void()>> dropped;
    std::lock_guard lock(m_mutex);
    m_closed = true;
    dropped.swap(m_queue);
    if (m_source != 0)
        g_source_remove(m_source);
    m_source = 0;
}

gboolean GtkMainThread::drain(gpointer self) noexcept
{
    core::run_logged("the main-thread queue", [&] { static_cast<GtkMainThread*>(self)->run_queued(); });
    return G_SOURCE_REMOVE;
}

void GtkMainThread::run_queued()
{
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(m_mutex);
        batch.swap(m_queue);
        m_source = 0;
    }
    while (!batch.empty()) {
        auto task = std::move(batch.front());
        batch.pop_front();
        {
            std::lock_guard lock(m_mutex);
            if (m_closed)
                return;
        }
        core::run_logged("a main-thread task", [&] { task(); });
    }
}

}

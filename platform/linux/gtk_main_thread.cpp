/*
 * Hands work from any thread to the one that runs the GTK loop. Other threads' tasks collect in a
 * queue that an idle source empties through `drain` and `run_queued`, while a delayed task sits in
 * a timeout source that ends in `fire`. `m_mutex` guards the queue, the source ids and `m_closed`;
 * it is not recursive, so it is released before a task runs or is destroyed, as either may post
 * again.
 */
#include "platform/linux/gtk_main_thread.h"

#include "core/exception_filter.h"

#include <cassert>
#include <algorithm>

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
    // Skips the queue, so it runs ahead of tasks that other threads posted earlier.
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
            // Zero means no drain is pending: three posts before the loop wakes share one source
            // and run as one batch.
            if (m_source == 0)
                m_source = g_idle_add_full(G_PRIORITY_DEFAULT, &GtkMainThread::drain, this, nullptr);
        }
    }
}

struct GtkMainThread::Delayed {
    GtkMainThread* owner;
    std::function<void()> task;
    guint id { 0 };
};

void GtkMainThread::post_delayed(std::chrono::milliseconds delay, std::function<void()> task)
{
    auto* delayed = new Delayed { .owner = this, .task = std::move(task) };
    std::unique_lock lock(m_mutex);
    if (m_closed) {
        lock.unlock();
        // Destroyed outside the lock: its captures may post again.
        delete delayed;
        return;
    }
    // Registered under the lock, which `fire` takes first: the source is in
    // the set before it can run.
    auto const interval = static_cast<guint>(std::max<std::chrono::milliseconds::rep>(delay.count(), 0));
    // A negative delay counts as 0, and even that waits for the loop. The source owns `delayed`:
    // GLib calls `destroy_delayed` whether the timer fires or is removed.
    delayed->id = g_timeout_add_full(G_PRIORITY_DEFAULT, interval, &GtkMainThread::fire, delayed, &GtkMainThread::destroy_delayed);
    m_timeouts.insert(delayed->id);
}

gboolean GtkMainThread::fire(gpointer data) noexcept
{
    auto* delayed = static_cast<Delayed*>(data);
    auto& self = *delayed->owner;
    {
        std::lock_guard lock(self.m_mutex);
        // Forgotten before the task runs, so a task that closes the queue does not remove the
        // source it is running in.
        self.m_timeouts.erase(delayed->id);
        if (self.m_closed)
            return G_SOURCE_REMOVE;
    }
    core::run_logged("a delayed main-thread task", [&] { delayed->task(); });
    return G_SOURCE_REMOVE;
}

void GtkMainThread::destroy_delayed(gpointer data) noexcept
{
    delete static_cast<Delayed*>(data);
}

void GtkMainThread::close()
{
    assert(is_main_thread());
    drop_queue();
}

void GtkMainThread::drop_queue()
{
    std::deque<std::function<void()>> dropped;
    std::set<guint> timeouts;
    {
        std::lock_guard lock(m_mutex);
        // Set in the same locked step as the swaps, so no post can slip in between.
        m_closed = true;
        dropped.swap(m_queue);
        timeouts.swap(m_timeouts);
        if (m_source != 0)
            g_source_remove(m_source);
        m_source = 0;
    }
    // Outside the lock: removing a source destroys its task, whose captures
    // may post again.
    for (auto const id : timeouts)
        g_source_remove(id);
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
        // Cleared with the swap, so a post arriving during the batch adds a new source.
        m_source = 0;
    }
    while (!batch.empty()) {
        auto task = std::move(batch.front());
        batch.pop_front();
        {
            std::lock_guard lock(m_mutex);
            // An earlier task of the batch may have closed the queue; the rest are then destroyed
            // unrun.
            if (m_closed)
                return;
        }
        core::run_logged("a main-thread task", [&] { task(); });
    }
}

}

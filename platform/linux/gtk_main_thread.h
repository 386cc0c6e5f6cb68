// GtkMainThread: the MainThread of the GTK shell.
//
// Built on the thread that runs the GTK loop (the default GLib main
// context), which is the main thread from then on. A post from the main
// thread runs at once, inside `post`; a post from any other thread is
// queued and run by the loop, in the order posted (one idle source drains
// one FIFO queue, so tasks of different threads never overtake each other
// either). A delayed post is a GLib timeout source of its own. After
// `close()` nothing runs any more: queued, delayed and later tasks are
// destroyed without running, which breaks any promise they carry, so a
// thread waiting for the main thread is never left hanging.
#pragma once

#include "platform/main_thread.h"

#include <deque>
#include <set>
#include <functional>
#include <glib.h>
#include <memory>
#include <mutex>
#include <thread>

namespace platform {

class GtkMainThread final : public MainThread {
public:
    GtkMainThread();
    ~GtkMainThread() override;

    GtkMainThread(GtkMainThread const&) = delete;
    GtkMainThread& operator=(GtkMainThread const&) = delete;

    void post(std::function<void()> task) override;
    void post_delayed(std::chrono::milliseconds delay, std::function<void()> task) override;
    bool is_main_thread() const override;

    // Main thread only.
    void close();

private:
    struct Delayed;

    static gboolean drain(gpointer self) noexcept;
    static gboolean fire(gpointer delayed) noexcept;
    static void destroy_delayed(gpointer delayed) noexcept;
    void run_queued();
    void drop_queue();

    std::thread::id m_main_thread;
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_queue;
    guint m_source { 0 };
    std::set<guint> m_timeouts; // the delayed posts not yet run
    bool m_closed { false };
};

}

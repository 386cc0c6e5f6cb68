// GtkMainThread: the MainThread of the GTK shell.
//
// Built on the thread that runs the GTK loop (the default GLib main
// context), which is the main thread from then on. A post from the main
// thread runs at once, inside `post`; a post from any other thread is
// queued and run by the loop, in the order posted (one idle source drains
// one FIFO queue, so tasks of different threads never overtake each other
// either). After `close()` nothing runs any more: queued and later tasks are
// destroyed without running, which breaks any promise they carry, so a
// thread waiting for the main thread is never left hanging.
#pragma once

#include "platform/main_thread.h"

#include <deque>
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
    bool is_main_thread() const override;

    // Main thread only.
    void close();

private:
    static gboolean drain(gpointer self) noexcept;
    void run_queued();
    void drop_queue();

    std::thread::id m_main_thread;
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_queue;
    guint m_source { 0 };
    bool m_closed { false };
};

}

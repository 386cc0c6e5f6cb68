#include "desktop/overlay/overlay_completion.h"

#include "core/thread.h"
#include "desktop/overlay/overlay_window.h"
#include "desktop/state/app_state.h"
#include "platform/shell.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace desktop {

namespace {

struct CompletionThreads {
    std::mutex mutex;
    std::condition_variable ended;
    std::size_t running { 0 };
    CompletionSleep sleep;
};

CompletionThreads& completion_threads()
{
    static CompletionThreads threads;
    return threads;
}

void sleep_for(std::chrono::milliseconds delay)
{
    CompletionSleep sleep;
    {
        std::lock_guard lock(completion_threads().mutex);
        sleep = completion_threads().sleep;
    }
    if (sleep)
        sleep(delay);
    else
        std::this_thread::sleep_for(delay);
}

void thread_ended()
{
    auto& threads = completion_threads();
    std::lock_guard lock(threads.mutex);
    --threads.running;
    threads.ended.notify_all();
}

}

void hide_overlay_after_completion(platform::WeakShell const& shell, CompletionTimer timer)
{
    sleep_for(timer == CompletionTimer::Long ? kOverlayCompletionLongDelay : kOverlayCompletionShortDelay);
    auto held = shell.lock();
    if (!held)
        return;
    auto& app = *held;
    auto state = app.managed_state().get<AppState>();
    if (!state)
        return;
    auto host = state->host.lock();
    if (!host)
        return;
    if (!(*host)->show_refinement_progress_in_overlay || (*host)->session_state() != core::SessionState::Completed)
        return;
    (*host)->show_refinement_progress_in_overlay = false;
    auto* window = app.window(kOverlayWindowLabel);
    if (window == nullptr || !window->exists())
        return;
    app.main_thread().post([window] { hide_overlay_window(*window); });
}

void start_overlay_completion(platform::Shell& app, CompletionTimer timer)
{
    auto& threads = completion_threads();
    {
        std::lock_guard lock(threads.mutex);
        ++threads.running;
    }
    auto started = core::start_named_thread(kOverlayCompletionThreadName, [shell = app.weak_from_this(), timer] {
        struct Ended {
            ~Ended() { thread_ended(); }
        } ended;
        hide_overlay_after_completion(shell, timer);
    }, { .detached = core::Detached::Yes });
    if (!started)
        thread_ended();
}

void set_overlay_completion_sleep_for_testing(CompletionSleep sleep)
{
    std::lock_guard lock(completion_threads().mutex);
    completion_threads().sleep = std::move(sleep);
}

void wait_for_overlay_completions_for_testing()
{
    auto& threads = completion_threads();
    std::unique_lock lock(threads.mutex);
    threads.ended.wait(lock, [&] { return threads.running == 0; });
}

}

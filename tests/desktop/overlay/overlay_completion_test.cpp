#include "desktop/overlay/overlay_completion.h"
#include "desktop/status/emit_status.h"
#include "support/app_state_support.h"

#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>

namespace desktop {
namespace {

using core::SessionState;
using platform::FakeShellOptions;
using platform::MainThreadIs;

// Holds every completion thread in its delay until the test lets it go.
class HeldDelay {
public:
    HeldDelay()
    {
        set_overlay_completion_sleep_for_testing([this](std::chrono::milliseconds delay) {
            std::unique_lock lock(m_mutex);
            m_delay = delay;
            m_sleeping = true;
            m_changed.notify_all();
            m_changed.wait(lock, [&] { return m_released; });
        });
    }
    ~HeldDelay()
    {
        release();
        wait_for_overlay_completions_for_testing();
        set_overlay_completion_sleep_for_testing(nullptr);
    }
    std::chrono::milliseconds wait_until_sleeping()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_sleeping; });
        return m_delay;
    }
    void release()
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::chrono::milliseconds m_delay {};
    bool m_sleeping { false };
    bool m_released { false };
};

struct CompletionFixture {
    HeldDelay delay;
    shell_test::Fixture f { FakeShellOptions { .main_thread = MainThreadIs::Nobody } };
    platform::FakeWindow& overlay = f.shell.add_window_for_testing("overlay");
    std::shared_ptr<AppState> state = f.start();
    // Destroyed first: no thread may outlive the shell it was given.
    struct Drain {
        HeldDelay& delay;
        ~Drain()
        {
            delay.release();
            wait_for_overlay_completions_for_testing();
        }
    } drain { delay };

    // A completed ChatGPT refinement on show, emitted: the thread is asleep.
    void show_finished_refinement(std::optional<std::string> error = std::nullopt)
    {
        auto host = state->host.lock();
        (*host)->force_session_state_unchecked(SessionState::Completed);
        (*host)->show_refinement_progress_in_overlay = true;
        (*host)->refinement_progress = RefinementProgress { .zorvaneCompletedSeconds = 3.0, .error = std::move(error) };
        emit_status(f.shell, **host);
    }

    // The thread is asleep and the main thread has shown the overlay.
    void shown()
    {
        delay.wait_until_sleeping();
        f.shell.main_thread().run_pending_for_testing();
    }

    void let_thread_finish()
    {
        delay.release();
        wait_for_overlay_completions_for_testing();
    }

    bool flag()
    {
        auto host = state->host.lock();
        return (*host)->show_refinement_progress_in_overlay;
    }
};

TEST(OverlayCompletion, ShortDelayAfterSuccessLongAfterAnError)
{
    {
        CompletionFixture c;
        c.show_finished_refinement();
        EXPECT_EQ(c.delay.wait_until_sleeping(), std::chrono::milliseconds(700));
    }
    {
        CompletionFixture c;
        c.show_finished_refinement("失败");
        EXPECT_EQ(c.delay.wait_until_sleeping(), std::chrono::milliseconds(2800));
    }
}

TEST(OverlayCompletion, ClearsTheFlagAndHidesTheWholeOverlayWhenNothingChanged)
{
    CompletionFixture c;
    c.show_finished_refinement();
    c.shown();
    ASSERT_TRUE(c.overlay.visible());
    c.overlay.clear_operations();

    c.let_thread_finish();
    EXPECT_FALSE(c.flag());
    EXPECT_EQ(c.f.shell.main_thread().run_pending_for_testing(), 1U);
    EXPECT_EQ(c.overlay.operations(), (std::vector<platform::WindowOperation> { platform::WindowHide {} }));
    EXPECT_EQ(c.f.shell.events_named(kStatusEvent).size(), 1U) << "the thread emits nothing";
}

TEST(OverlayCompletion, ANewDictationBeforeTheDelayEndsKeepsEverything)
{
    CompletionFixture c;
    c.show_finished_refinement();
    c.delay.wait_until_sleeping();
    {
        auto host = c.state->host.lock();
        ASSERT_TRUE((*host)->transition(SessionState::Recording, "录音"));
    }
    c.f.shell.main_thread().run_pending_for_testing();
    c.let_thread_finish();
    EXPECT_TRUE(c.flag());
    EXPECT_EQ(c.f.shell.main_thread().pending_count_for_testing(), 0U);
}

TEST(OverlayCompletion, PoisonedHostLockChangesNothing)
{
    CompletionFixture c;
    c.show_finished_refinement();
    c.shown();
    c.state->host.poison_for_testing();
    c.let_thread_finish();
    EXPECT_EQ(c.f.shell.main_thread().pending_count_for_testing(), 0U);
    EXPECT_TRUE(c.overlay.visible());
}

TEST(OverlayCompletion, WithoutOverlayWindowTheFlagIsStillCleared)
{
    CompletionFixture c;
    c.show_finished_refinement();
    c.shown();
    c.overlay.set_exists_for_testing(false);
    c.let_thread_finish();
    EXPECT_FALSE(c.flag());
    EXPECT_EQ(c.f.shell.main_thread().pending_count_for_testing(), 0U);
}

TEST(OverlayCompletion, WithoutAppStateTheThreadEndsQuietly)
{
    HeldDelay delay;
    platform::FakeShell shell(FakeShellOptions { .main_thread = MainThreadIs::Nobody });
    start_overlay_completion(shell, CompletionTimer::Short);
    delay.release();
    wait_for_overlay_completions_for_testing();
    EXPECT_EQ(shell.main_thread().pending_count_for_testing(), 0U);
}

TEST(OverlayCompletion, AShellGoneBeforeTheDelayEndsIsLeftAlone)
{
    HeldDelay delay;
    std::optional<shell_test::Fixture> f;
    f.emplace(FakeShellOptions { .main_thread = MainThreadIs::Nobody });
    f->shell.add_window_for_testing("overlay");
    auto state = f->start();
    {
        auto host = state->host.lock();
        (*host)->force_session_state_unchecked(SessionState::Completed);
        (*host)->show_refinement_progress_in_overlay = true;
        (*host)->refinement_progress = RefinementProgress { .zorvaneCompletedSeconds = 3.0 };
        emit_status(f->shell, **host);
    }
    delay.wait_until_sleeping();
    f.reset();
    delay.release();
    wait_for_overlay_completions_for_testing();
    // The thread found no shell, so it reached neither the state nor a window.
    auto host = state->host.lock();
    EXPECT_TRUE((*host)->show_refinement_progress_in_overlay);
}

TEST(OverlayCompletion, AStatusAfterTheHideIsNeverOvertakenByIt)
{
    CompletionFixture c;
    c.show_finished_refinement();
    c.shown();
    c.let_thread_finish();
    {
        // The next dictation starts before the main thread ran the hide.
        auto host = c.state->host.lock();
        ASSERT_TRUE((*host)->transition(SessionState::Recording, "录音"));
        emit_status(c.f.shell, **host);
    }
    EXPECT_EQ(c.f.shell.main_thread().run_pending_for_testing(), 2U);
    EXPECT_TRUE(c.overlay.visible()) << "the hide ran first, the recording's show after it";
}

}
}

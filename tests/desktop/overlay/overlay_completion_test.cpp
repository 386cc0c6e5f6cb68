/*
 * Checks how the overlay of a finished refinement goes away after a delay, using a fake shell
 * whose main thread runs nothing until a test asks. Emitting a completed status with progress on
 * show queues both the overlay's show and a held delay. The test then changes the host, the window
 * or the shell, lets the delay end, and looks at the show flag and at the work left for the main
 * thread. Pending work and held delays are run separately, and a test must release the host lock
 * before it ends the delay, since the delayed check needs that lock.
 */
#include "desktop/overlay/overlay_completion.h"
#include "desktop/status/emit_status.h"
#include "support/app_state_support.h"

#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace desktop {
namespace {

using core::SessionState;
using platform::FakeShellOptions;
using platform::MainThreadIs;

// The main thread holds every delayed post until the test lets the delay end.
platform::FakeShell& holding_delays(platform::FakeShell& shell)
{
    shell.main_thread().hold_delays_for_testing();
    return shell;
}

// The delay ends: the delayed check runs, and the task it spawned has ended.
void end_delay(platform::FakeShell& shell)
{
    // The wait has to come second, because the task exists only once the delayed check has run.
    shell.main_thread().run_delayed_for_testing();
    shell.task_runtime().wait_for_tasks_for_testing();
}

// Member order matters: delays are held and the overlay window is added before the app state
// starts, and all of it uses the shell inside f, which is built first and destroyed last.
struct CompletionFixture {
    shell_test::Fixture f { FakeShellOptions { .main_thread = MainThreadIs::Nobody } };
    platform::FakeWindow& overlay = holding_delays(f.shell).add_window_for_testing("overlay");
    std::shared_ptr<AppState> state = f.start();

    // A completed ChatGPT refinement on show, emitted: the delay runs.
    void show_finished_refinement(std::optional<std::string> error = std::nullopt)
    {
        auto host = state->host.lock();
        (*host)->force_session_state_unchecked(SessionState::Completed);
        (*host)->show_refinement_progress_in_overlay = true;
        (*host)->refinement_progress = RefinementProgress { .zorvaneCompletedSeconds = 3.0, .error = std::move(error) };
        // The status is emitted with the host lock still held; the lock is released when this
        // method returns.
        emit_status(f.shell, **host);
    }

    // The delay runs and the main thread has shown the overlay.
    void shown()
    {
        // A failed ASSERT leaves only this helper, and the test goes on. The delay is still held
        // after the next line, which runs ordinary posts only.
        ASSERT_EQ(f.shell.main_thread().delays_for_testing().size(), 1U);
        f.shell.main_thread().run_pending_for_testing();
    }

    void let_delay_end() { end_delay(f.shell); }

    bool flag()
    {
        auto host = state->host.lock();
        return (*host)->show_refinement_progress_in_overlay;
    }
};

// Each half has its own fixture, so the list of held delays contains just the one under test: 700
// ms after success, 2800 ms when there is an error to read.
TEST(OverlayCompletion, ShortDelayAfterSuccessLongAfterAnError)
{
    {
        CompletionFixture c;
        c.show_finished_refinement();
        EXPECT_EQ(c.f.shell.main_thread().delays_for_testing(), (std::vector { std::chrono::milliseconds(700) }));
    }
    {
        CompletionFixture c;
        c.show_finished_refinement("失败");
        EXPECT_EQ(c.f.shell.main_thread().delays_for_testing(), (std::vector { std::chrono::milliseconds(2800) }));
    }
}

TEST(OverlayCompletion, ClearsTheFlagAndHidesTheWholeOverlayWhenNothingChanged)
{
    CompletionFixture c;
    c.show_finished_refinement();
    c.shown();
    ASSERT_TRUE(c.overlay.visible());
    // Forgets the operations that showed the overlay, so the list compared below holds the hide
    // alone.
    c.overlay.clear_operations();

    c.let_delay_end();
    EXPECT_FALSE(c.flag());
    // The flag is already cleared while the hide still waits as the single post on the main
    // thread.
    EXPECT_EQ(c.f.shell.main_thread().run_pending_for_testing(), 1U);
    EXPECT_EQ(c.overlay.operations(), (std::vector<platform::WindowOperation> { platform::WindowHide {} }));
    // The one event is the emission made by show_finished_refinement.
    EXPECT_EQ(c.f.shell.events_named(kStatusEvent).size(), 1U) << "the completion emits nothing";
}

TEST(OverlayCompletion, ANewDictationBeforeTheDelayEndsKeepsEverything)
{
    CompletionFixture c;
    c.show_finished_refinement();
    ASSERT_EQ(c.f.shell.main_thread().delays_for_testing().size(), 1U);
    {
        auto host = c.state->host.lock();
        // The state changes without an emission, so the delayed check itself must notice that the
        // session is no longer Completed.
        ASSERT_TRUE((*host)->transition(SessionState::Recording, "录音"));
    }
    // Runs the earlier show first; otherwise it would be counted below as if it were a hide.
    c.f.shell.main_thread().run_pending_for_testing();
    c.let_delay_end();
    EXPECT_TRUE(c.flag());
    EXPECT_EQ(c.f.shell.main_thread().pending_count_for_testing(), 0U);
}

// The flag is not read here because flag() goes through the same poisoned lock. An unchanged
// window and an empty queue stand as the evidence.
TEST(OverlayCompletion, PoisonedHostLockChangesNothing)
{
    CompletionFixture c;
    c.show_finished_refinement();
    c.shown();
    c.state->host.poison_for_testing();
    c.let_delay_end();
    EXPECT_EQ(c.f.shell.main_thread().pending_count_for_testing(), 0U);
    EXPECT_TRUE(c.overlay.visible());
}

TEST(OverlayCompletion, WithoutOverlayWindowTheFlagIsStillCleared)
{
    CompletionFixture c;
    c.show_finished_refinement();
    c.shown();
    c.overlay.set_exists_for_testing(false);
    c.let_delay_end();
    EXPECT_FALSE(c.flag());
    // With no window to hide, nothing is posted to the main thread.
    EXPECT_EQ(c.f.shell.main_thread().pending_count_for_testing(), 0U);
}

// Without a host there is no status to emit, so the completion is started directly.
TEST(OverlayCompletion, WithoutAppStateTheCompletionEndsQuietly)
{
    platform::FakeShell shell(FakeShellOptions { .main_thread = MainThreadIs::Nobody });
    holding_delays(shell);
    start_overlay_completion(shell, CompletionTimer::Short);
    end_delay(shell);
    EXPECT_EQ(shell.main_thread().pending_count_for_testing(), 0U);
}

TEST(OverlayCompletion, AShellGoneBeforeTheDelayEndsIsLeftAlone)
{
    // The optional lets the test destroy the shell early, while its own shared pointer keeps the
    // state readable.
    std::optional<shell_test::Fixture> f;
    f.emplace(FakeShellOptions { .main_thread = MainThreadIs::Nobody });
    holding_delays(f->shell).add_window_for_testing("overlay");
    auto state = f->start();
    {
        auto host = state->host.lock();
        (*host)->force_session_state_unchecked(SessionState::Completed);
        (*host)->show_refinement_progress_in_overlay = true;
        (*host)->refinement_progress = RefinementProgress { .zorvaneCompletedSeconds = 3.0 };
        emit_status(f->shell, **host);
    }
    ASSERT_EQ(f->shell.main_thread().delays_for_testing().size(), 1U);
    f.reset();
    // The delay ended with the shell, so it reached neither the state nor a window.
    auto host = state->host.lock();
    EXPECT_TRUE((*host)->show_refinement_progress_in_overlay);
}

TEST(OverlayCompletion, AStatusAfterTheHideIsNeverOvertakenByIt)
{
    CompletionFixture c;
    c.show_finished_refinement();
    c.shown();
    c.let_delay_end();
    {
        // The next dictation starts before the main thread ran the hide.
        auto host = c.state->host.lock();
        ASSERT_TRUE((*host)->transition(SessionState::Recording, "录音"));
        emit_status(c.f.shell, **host);
    }
    // Two posts run in the order they were queued: the hide from the delay, then the show from the
    // recording's status.
    EXPECT_EQ(c.f.shell.main_thread().run_pending_for_testing(), 2U);
    EXPECT_TRUE(c.overlay.visible()) << "the hide ran first, the recording's show after it";
}

}
}

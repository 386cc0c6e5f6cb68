/*
 * Checks what emitting a status sends to the pages and what it leaves for the main thread, on a
 * fake shell that records events, windows and delays. The small helpers lock the Host, emit under
 * that lock and read the newest payload back. The cases compare this payload with the repository,
 * with the Host's own fields and with the reply a command returns, down to the ordering mark.
 * Overlay work travels separately through the main thread's queue, which the cases run or inspect
 * themselves.
 */
#include "core/json_writer.h"
#include "desktop/overlay/overlay_completion.h"
#include "desktop/status/emit_status.h"
#include "support/app_state_support.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace desktop {
namespace {

using core::SessionState;
using platform::FakeShellOptions;
using platform::MainThreadIs;

// Gives JSON null when no status was emitted. The target is checked here, so that the cases that
// get a payload also check that it was addressed to no single window.
platform::PageJson last_status(platform::FakeShell& shell)
{
    auto events = shell.events_named(kStatusEvent);
    if (events.empty())
        return nullptr;
    EXPECT_FALSE(events.back().target) << "the status goes to every window";
    return events.back().payload;
}

// The lock ends with the call, so a case can take it again afterwards to inspect the Host. The
// function returns void because ASSERT_TRUE requires that.
void emit(platform::FakeShell& shell, AppState& state)
{
    auto host = state.host.lock();
    ASSERT_TRUE(host);
    emit_status(shell, **host);
}

TEST(EmitStatus, CarriesTheRepositoryValuesWithoutChangingTheHost)
{
    shell_test::Fixture f;
    auto state = f.start();
    {
        // The enclosing braces release the repository before the emission, which has to read it
        // for its fresh values.
        auto repository = state->repository_state.lock();
        auto changed = Settings::defaults();
        changed.historyLimit = 5;
        ASSERT_TRUE((*repository)->repository->update_settings(changed));
        ASSERT_TRUE((*repository)->repository->add_dictionary("甲", "乙"));
    }
    emit(f.shell, *state);
    auto const payload = last_status(f.shell);
    EXPECT_EQ(payload["settings"]["historyLimit"], 5);
    EXPECT_EQ(payload["dictionaryCount"], 1);
    EXPECT_EQ(payload.size(), 32U) << "the 31 keys and the ordering mark";
    auto host = state->host.lock();
    // The fresh values went into the payload alone: the event says 5 and 1, while the Host still
    // holds the limit 100 and the count 0.
    EXPECT_EQ((*host)->settings.historyLimit, 100U);
    EXPECT_EQ((*host)->dictionary_count, 0U);
}

// The fake keeps the payload as it was built, so what a page would parse
// is the snapshot's own writing, its 31 keys in declaration order and then
// its ordering mark.
TEST(EmitStatus, PayloadKeepsTheSnapshotsDeclarationOrder)
{
    shell_test::Fixture f;
    auto state = f.start();
    emit(f.shell, *state);
    auto host = state->host.lock();
    ASSERT_TRUE(host);
    auto const payload = last_status(f.shell);
    auto expected = status_for_emission(f.shell, **host);
    ASSERT_TRUE(payload["sequence"].is_number_unsigned());
    EXPECT_LT(payload["sequence"].get<std::uint64_t>(), expected.sequence.value) << "a later snapshot has a higher mark";
    // The mark is the one field that must differ between the two snapshots, so it is taken over
    // from the payload before the texts are compared character by character.
    expected.sequence = { payload["sequence"].get<std::uint64_t>() };
    EXPECT_EQ(core::json::write_compact(payload), expected.to_json());
}

// What a command that ends with an emission answers: the very snapshot the
// event carried (fresh repository values, the same mark).
TEST(EmitStatus, TheReplyIsTheEmittedSnapshot)
{
    shell_test::Fixture f;
    auto state = f.start();
    {
        auto repository = state->repository_state.lock();
        ASSERT_TRUE((*repository)->repository->add_dictionary("甲", "乙"));
    }
    auto host = state->host.lock();
    ASSERT_TRUE(host);
    auto const reply = emit_status_and_reply(f.shell, **host);
    EXPECT_EQ(reply.dictionaryCount, 1U);
    EXPECT_EQ((*host)->dictionary_count, 0U) << "the Host keeps its own copy";
    // The comparison includes the mark, so a reply built as a second snapshot would carry a higher
    // one and fail here.
    EXPECT_EQ(core::json::write_compact(last_status(f.shell)), reply.to_json());
}

TEST(EmitStatus, WithoutRepositoryTheDefaultsAndTheOpenError)
{
    shell_test::Fixture f;
    std::filesystem::create_directories(f.data_dir());
    // The broken file has to be in place before the start, so that opening the repository fails
    // while the application state still comes up.
    shell_test::write_file(f.data_dir() / kDataFileName, "{broken");
    auto state = f.start();
    {
        auto host = state->host.lock();
        (*host)->settings.historyLimit = 9; // an older copy than the defaults
    }
    emit(f.shell, *state);
    auto const payload = last_status(f.shell);
    // A repository that did not open yields the default 100, not the Host's 9. The next case
    // differs: there the repository opened but cannot be locked, and the Host's own values are
    // sent.
    EXPECT_EQ(payload["settings"]["historyLimit"], 100);
    ASSERT_TRUE(payload["persistenceMessage"].is_string());
    EXPECT_FALSE(payload["persistenceMessage"].get<std::string>().empty());
}

TEST(EmitStatus, UnreadableRepositoryLeavesTheHostsOwnValues)
{
    shell_test::Fixture f;
    auto state = f.start();
    {
        auto host = state->host.lock();
        (*host)->settings.historyLimit = 9;
        (*host)->history_count = 4;
        (*host)->persistence_message = "旧的";
    }
    // Poisoned only after the start, so the emission finds a repository it cannot read and falls
    // back on the 9, the 4 and the old message set above.
    state->repository_state.poison_for_testing();
    emit(f.shell, *state);
    auto const payload = last_status(f.shell);
    EXPECT_EQ(payload["settings"]["historyLimit"], 9);
    EXPECT_EQ(payload["historyCount"], 4);
    EXPECT_EQ(payload["persistenceMessage"], "旧的");
}

TEST(EmitStatus, PostsTheOverlayUpdateToTheMainThreadWithoutWaiting)
{
    // With nobody acting as the main thread, posted work stays queued until the case runs it,
    // which makes the order of event and window work visible.
    shell_test::Fixture f(FakeShellOptions { .main_thread = MainThreadIs::Nobody });
    auto& overlay = f.shell.add_window_for_testing("overlay");
    auto state = f.start();
    {
        auto host = state->host.lock();
        ASSERT_TRUE((*host)->transition(SessionState::StartingWorker, "启动"));
        ASSERT_TRUE((*host)->transition(SessionState::WorkerReady, "就绪"));
        ASSERT_TRUE((*host)->transition(SessionState::Recording, "录音"));
        emit_status(f.shell, **host);
        EXPECT_TRUE(overlay.operations().empty()) << "nothing runs on the caller's thread";
    }
    // The event is already out although the queue has not run; the overlay changes are the single
    // job that the next line runs.
    EXPECT_EQ(last_status(f.shell)["sessionState"], "recording");
    EXPECT_EQ(f.shell.main_thread().run_pending_for_testing(), 1U);
    EXPECT_TRUE(overlay.visible());
    EXPECT_EQ(overlay.inner_size(), (platform::LogicalSize { 430, 122 }));
    EXPECT_EQ(overlay.ignore_cursor_events(), platform::IgnoreCursorEvents::Yes);
}

TEST(EmitStatus, WithoutOverlayWindowOrWithFailingEmitsNothingBreaks)
{
    shell_test::Fixture f(FakeShellOptions { .main_thread = MainThreadIs::Nobody });
    auto state = f.start();
    emit(f.shell, *state);
    // Without an overlay window nothing is queued at all, yet the event still goes out.
    EXPECT_EQ(f.shell.main_thread().pending_count_for_testing(), 0U);
    EXPECT_EQ(f.shell.events_named(kStatusEvent).size(), 1U);

    // A failing shell records no further event, so the count stays at 1, and the emission returns
    // normally.
    f.shell.fail_emits_for_testing(true);
    emit(f.shell, *state);
    EXPECT_EQ(f.shell.events_named(kStatusEvent).size(), 1U);
}

TEST(EmitStatus, AFinishedRefinementOnShowStartsTheCompletionEvenWithoutWindow)
{
    shell_test::Fixture f;
    // Delays are held and recorded instead of being waited for, so the case can read them at the
    // end.
    f.shell.main_thread().hold_delays_for_testing();
    auto state = f.start();
    {
        auto host = state->host.lock();
        (*host)->force_session_state_unchecked(SessionState::Completed);
        (*host)->show_refinement_progress_in_overlay = true;
        (*host)->refinement_progress = RefinementProgress { .zorvaneCompletedSeconds = 2.0 };
        emit_status(f.shell, **host);
        (*host)->refinement_progress = RefinementProgress { .failedSeconds = 2.0, .error = "失败" };
        emit_status(f.shell, **host);
        (*host)->refinement_progress = RefinementProgress { .messageSentSeconds = 1.0 };
        // This record has neither an end stamp nor an error, so its refinement is still under way.
        // The event goes out all the same, which makes three.
        emit_status(f.shell, **host);
    }
    // Three emissions leave just two delays, a short one and a long one. Sorting makes the
    // comparison independent of the order in which they were recorded.
    auto recorded = f.shell.main_thread().delays_for_testing();
    std::sort(recorded.begin(), recorded.end());
    EXPECT_EQ(recorded, (std::vector<std::chrono::milliseconds> { kOverlayCompletionShortDelay, kOverlayCompletionLongDelay }));
    EXPECT_EQ(f.shell.events_named(kStatusEvent).size(), 3U);
}

}
}

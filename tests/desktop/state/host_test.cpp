/*
 * Exercises a Host on its own, with no shell or window around it: its session moves, the reset
 * done by a failure, the snapshot that status builds, the refinement progress record and the
 * offered overlay action. A case fills the Host's public fields or forces a state, calls one
 * operation and reads the fields back. The session state and its mirror are checked together,
 * because both have to agree after allowed and refused moves alike. One case launches a real
 * Python worker process, so it needs python3 and a worker script that can be found from the source
 * root.
 */
#include "core/worker_manager.h"
#include "desktop/state/host.h"
#include "desktop/state/refinement_progress.h"
#include "support/wait_until.h"

#include <bit>
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>

namespace desktop {
namespace {

using core::SessionState;
using enum core::SessionState;

// Puts a new Host straight into the state through the unchecked setter, so a case can begin at
// Rewriting without walking the legal moves that lead there.
Host host_in(SessionState state)
{
    Host host;
    host.force_session_state_unchecked(state);
    return host;
}

TEST(HostTransition, AllowedMovesSetStateAndMessageRefusedOnesChangeNothing)
{
    struct Case {
        SessionState from;
        SessionState to;
        char const* refusal; // nullptr: allowed
    };
    // Each row gets a Host of its own, so the outcome of one move cannot influence the next row.
    for (auto const& [from, to, refusal] : std::initializer_list<Case> {
             { Idle, StartingWorker, nullptr },
             { Ready, Recording, nullptr },
             { Recording, Transcribing, nullptr },
             { Transcribing, Rewriting, nullptr },
             { Rewriting, Completed, nullptr },
             { Completed, Recording, nullptr },
             { Failed, Idle, nullptr },
             { Idle, Recording, "invalid session transition: Idle -> Recording" },
             { Recording, Recording, "invalid session transition: Recording -> Recording" },
             { Completed, Failed, "invalid session transition: Completed -> Failed" },
         }) {
        auto host = host_in(from);
        // Seeded with a text other than the one handed to transition, so a refused move that still
        // wrote its message would be noticed.
        host.message = "旧";
        auto moved = host.transition(to, "新");
        if (refusal == nullptr) {
            ASSERT_TRUE(moved.has_value());
            EXPECT_EQ(host.session_state(), to);
            EXPECT_EQ(host.message, "新");
        } else {
            ASSERT_FALSE(moved.has_value());
            EXPECT_EQ(moved.error(), refusal);
            EXPECT_EQ(host.session_state(), from);
            EXPECT_EQ(host.message, "旧");
        }
        // Checked for both outcomes: code that reads just the mirror has to see a move that was
        // made and must not see one that was refused.
        EXPECT_EQ(host.session_state_mirror().load(), host.session_state());
    }
}

TEST(HostFail, MovesToFailedWhereAllowedAndAlwaysResetsTheRecordingFields)
{
    struct Case {
        SessionState from;
        SessionState after;
    };
    // The state after a failure depends on the transition table, but the message and the recording
    // fields change in every row, including the Idle and Completed rows that stay where they are.
    for (auto const& [from, after] : std::initializer_list<Case> {
             { Recording, Failed },
             { Transcribing, Failed },
             { LoadingModel, Failed },
             { Failed, Failed },
             { Idle, Idle }, // the table has no idle -> failed
             { Completed, Completed },
         }) {
        auto host = host_in(from);
        // The fields are filled before the failure, so that a field that was reset can be told
        // from one that was left alone.
        host.engine_available = true;
        host.cancel_available = true;
        host.microphone_ready = true;
        host.capture_mode = "microphone";
        host.recording_started = std::chrono::steady_clock::now();
        host.recording_level = std::make_shared<RecordingLevelCell>(0);
        host.live_status = std::make_shared<LiveStatusCell>();
        host.overlay_action = OverlayAction::ChatGptLogin;

        host.fail("模型载入失败：x");

        EXPECT_EQ(host.session_state(), after);
        EXPECT_EQ(host.session_state_mirror().load(), after);
        EXPECT_EQ(host.message, "模型载入失败：x");
        EXPECT_FALSE(host.capture_mode);
        EXPECT_FALSE(host.recording_started);
        EXPECT_FALSE(host.recording_level);
        EXPECT_FALSE(host.live_status);
        // Everything else stays.
        EXPECT_TRUE(host.engine_available);
        EXPECT_TRUE(host.cancel_available);
        EXPECT_TRUE(host.microphone_ready);
        EXPECT_EQ(host.overlay_action, OverlayAction::ChatGptLogin);
    }
}

TEST(HostSnapshot, CopiesFieldsAndReadsTheRecordingCells)
{
    Host host;
    // Before a recording the duration is absent, while the level is a plain 0.0.
    EXPECT_FALSE(host.status().recordingDurationSeconds);
    EXPECT_EQ(host.status().recordingLevel, 0.0F);

    host.recording_started = std::chrono::steady_clock::now() - std::chrono::seconds(2);
    // The cell stores the float as its 32-bit pattern, hence the bit_cast; an ordinary conversion
    // of 0.25F to an integer would store 0.
    host.recording_level = std::make_shared<RecordingLevelCell>(std::bit_cast<std::uint32_t>(0.25F));
    auto const first = host.status();
    ASSERT_TRUE(first.recordingDurationSeconds);
    EXPECT_GE(*first.recordingDurationSeconds, 2.0);
    EXPECT_EQ(first.recordingLevel, 0.25F);
    // The duration is worked out anew at each call from recording_started, so a later snapshot
    // must show a larger one. The pause keeps the two clock readings apart.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GT(*host.status().recordingDurationSeconds, *first.recordingDurationSeconds);

    host.live_status = std::make_shared<LiveStatusCell>(LiveAsrStatus { .active = true, .text = "实时" });
    ASSERT_TRUE(host.status().liveAsr);
    EXPECT_EQ(host.status().liveAsr->text, "实时");
    // A poisoned cell only drops the live part from the snapshot; the call itself still answers.
    host.live_status->poison_for_testing();
    EXPECT_FALSE(host.status().liveAsr);

    // Without a worker client nothing is running, ready or loaded.
    EXPECT_FALSE(host.status().workerRunning);
    EXPECT_FALSE(host.status().workerReady);
    EXPECT_FALSE(host.status().modelLoaded);
}

// Without the environment variable the path is relative to the current directory, so the tests
// then have to run from the source root. The null check is needed because a std::string must not
// be built from a null pointer.
std::string standin_worker_script()
{
    char const* root = std::getenv("ZORVANE_SOURCE_ROOT");
    return std::string(root != nullptr ? root : ".") + "/services/asr-worker/zorvane_worker.py";
}

TEST(HostSnapshot, TheWorkerFieldsFollowWhatTheRunningProcessSaidOfItself)
{
    Host host;
    // Creating the manager starts no process, as the next check shows; the first health request
    // does. The model path does not exist, and the mock engine answers health all the same.
    host.worker_manager = std::make_shared<core::WorkerManager>(core::WorkerConfig::create("python3", standin_worker_script(), "/nonexistent-model", "mock"));
    EXPECT_FALSE(host.status().workerRunning);

    ASSERT_TRUE(host.worker_manager->health().has_value());
    EXPECT_TRUE(host.status().workerRunning);
    EXPECT_TRUE(host.status().workerReady);
    EXPECT_FALSE(host.status().modelLoaded);
    // A failure of the session leaves the worker as it is.
    host.fail("x");
    EXPECT_TRUE(host.status().workerReady);

    // The pid has to be read while the process lives. SIGKILL cannot be caught, so the worker
    // sends no farewell and the status must find out the loss by itself.
    auto pid = host.worker_manager->process_id_for_testing();
    ASSERT_TRUE(pid);
    ::kill(*pid, SIGKILL);
    // The check reaps the exited child; it may take a moment to exit.
    EXPECT_TRUE(test_support::wait_until([&] { return !host.status().workerRunning; }));
    EXPECT_FALSE(host.status().workerReady) << "what a killed process said is forgotten with it";
}

TEST(RefinementProgressOperations, EachStageStampsItsFieldAndSetsItsSentence)
{
    Host host;
    start_refinement_progress(host);
    // The record now exists but is empty. An unset optional would compare unequal to a default
    // RefinementProgress.
    EXPECT_EQ(host.refinement_progress, RefinementProgress {});
    EXPECT_EQ(host.message, "正在把整理文字发送到 ChatGPT…");

    struct Step {
        RefinementStage stage;
        double seconds;
        char const* message;
    };
    // The steps run on one Host in their natural order, so the stamps add up from row to row.
    for (auto const& [stage, seconds, message] : std::initializer_list<Step> {
             { RefinementStage::MessageSent, 0.5, "ChatGPT 已收到文字，正在等待回复首字…" },
             { RefinementStage::FirstText, 1.5, "ChatGPT 已开始回复，正在生成完整整理结果…" },
             { RefinementStage::GenerationFinished, 3.0, "ChatGPT 已生成回复，Zorvane 正在读取并校验…" },
             { RefinementStage::Completed, 3.5, "Zorvane 已读取并校验整理结果。" },
         }) {
        apply_refinement_progress(host, { stage, seconds });
        EXPECT_EQ(host.message, message);
    }
    // Comparing the whole record also proves that no stage touched the failure fields or the retry
    // count.
    EXPECT_EQ(host.refinement_progress, (RefinementProgress { .messageSentSeconds = 0.5, .firstTextSeconds = 1.5, .generationFinishedSeconds = 3.0, .zorvaneCompletedSeconds = 3.5 }));

    // A stamp already set is overwritten; an unknown stage counts as completed.
    apply_refinement_progress(host, { RefinementStage::MessageSent, 0.75 });
    // The call before this one put the MessageSent sentence back, so the completed sentence
    // checked below can only come from the unknown stage and is no leftover of the loop.
    apply_refinement_progress(host, { static_cast<RefinementStage>(9), 4.0 });
    EXPECT_EQ(host.refinement_progress->messageSentSeconds, 0.75);
    EXPECT_EQ(host.refinement_progress->zorvaneCompletedSeconds, 4.0);
    EXPECT_EQ(host.message, "Zorvane 已读取并校验整理结果。");
}

TEST(RefinementProgressOperations, FailureKeepsStampsAndRetryClearsThemAndCounts)
{
    Host host;
    apply_refinement_progress(host, { RefinementStage::FirstText, 1.0 }); // creates the record
    ASSERT_TRUE(host.refinement_progress);
    fail_refinement_progress(host, "ChatGPT 对话整理没有返回有效结果。", 2.0);
    EXPECT_EQ(host.refinement_progress, (RefinementProgress { .firstTextSeconds = 1.0, .failedSeconds = 2.0, .error = "ChatGPT 对话整理没有返回有效结果。" }));
    EXPECT_EQ(host.message, "ChatGPT 对话整理没有返回有效结果。");

    // A retry empties the record except for the count: the first-text stamp of 1.0, the failure at
    // 2.0 and its error are gone, and the 99.0 passed here is stored nowhere.
    apply_refinement_progress(host, { RefinementStage::Retrying, 99.0 });
    EXPECT_EQ(host.refinement_progress, (RefinementProgress { .retryCount = 1 }));
    EXPECT_EQ(host.message, "ChatGPT 临时生成失败，正在自动重试一次…");

    // The count stops at its upper end: the first retry takes 254 to 255, and the second leaves it
    // at 255 instead of wrapping to 0.
    host.refinement_progress->retryCount = 254;
    apply_refinement_progress(host, { RefinementStage::Retrying, 0 });
    apply_refinement_progress(host, { RefinementStage::Retrying, 0 });
    EXPECT_EQ(host.refinement_progress->retryCount, 255);

    // A failure with no record started creates one that holds just the failure.
    Host fresh;
    fail_refinement_progress(fresh, "失败", 1.0);
    EXPECT_EQ(fresh.refinement_progress, (RefinementProgress { .failedSeconds = 1.0, .error = "失败" }));
}

}
}

namespace desktop {
namespace {

TEST(HostOverlayAction, AnActionPutOffIsNotOfferedAgainUntilTheRefinerIsChosenAgain)
{
    Host host;
    host.offer_overlay_action(OverlayAction::ChatGptLogin);
    EXPECT_EQ(host.overlay_action, OverlayAction::ChatGptLogin);
    // Set by hand, so that the dismissal can be seen to clear it together with the action.
    host.overlay_action_attached = true;

    host.dismiss_overlay_action();
    EXPECT_FALSE(host.overlay_action);
    EXPECT_FALSE(host.overlay_action_attached);
    host.offer_overlay_action(OverlayAction::ChatGptLogin);
    EXPECT_FALSE(host.overlay_action) << "put off";
    // Another action is still offered, and clearing stays possible.
    host.offer_overlay_action(OverlayAction::BrowserRequired);
    EXPECT_EQ(host.overlay_action, OverlayAction::BrowserRequired);
    host.offer_overlay_action(std::nullopt);
    EXPECT_FALSE(host.overlay_action);

    // Forgetting lifts the block set by the dismissal, so the same offer that was ignored above
    // takes effect again.
    host.forget_dismissed_overlay_actions();
    host.offer_overlay_action(OverlayAction::ChatGptLogin);
    EXPECT_EQ(host.overlay_action, OverlayAction::ChatGptLogin);
}

}
}

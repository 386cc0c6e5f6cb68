/*
 * Checks the thread that carries out shortcut actions one after another, away from the code that
 * receives the key edges. An edge or action goes into the channel whose sender AppState keeps; the
 * executor takes it out and calls a begin or finish step. The tests replace those steps with
 * recording ones that report over a second channel, so a test can wait for a call instead of
 * guessing when it ran. The executor also shares the pending-stop flag and the shortcut
 * coordinator with the edge handler, and it ends when its sender is cleared or the shell is gone.
 */
#include "desktop/dictation/shortcut_executor.h"
#include "desktop/records/result.h"
#include "desktop/shortcuts/shortcut_binding.h"
#include "desktop/shortcuts/shortcut_edge.h"
#include "support/app_fixture.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <future>

namespace desktop {
namespace {

using core::ShortcutAction;
using core::ShortcutEdge;
using namespace std::chrono_literals;

// One step as seen from inside the call. The thread name and the pending flag are read there,
// since both could differ by the time the test looks.
struct StepCall {
    std::string step;
    FromShortcut from_shortcut;
    std::string thread;
    bool stop_pending;
};

// Dictation steps that report each call on a channel; a stop may be held
// until the test lets it end, and a start may be told to fail.
struct RecordingSteps {
    core::Sender<StepCall> calls;
    // Shared with the step through a pointer, so a test can switch failure on after the executor
    // has already taken its copy of the steps.
    std::shared_ptr<std::atomic<bool>> fail_begin = std::make_shared<std::atomic<bool>>(false);
    // A default-constructed future has no state, so valid() is false and finish runs straight
    // through. A test passes a real one to hold finish open.
    std::shared_future<void> finish_gate;

    ShortcutExecutorSteps steps() const
    {
        // The lambdas capture copies of the sender, flag and gate rather than this object, so they
        // do not depend on its lifetime once the executor thread owns them.
        return {
            .begin_dictation = [calls = calls, fail = fail_begin](platform::Shell&, AppState& state, FromShortcut from) -> Result<HostStatus> {
                calls.send({ "begin", from, core::current_thread_name(), state.stop_pending->load() });
                if (*fail)
                    return std::unexpected("当前已经在录音，重复的开始事件已忽略。");
                return HostStatus {};
            },
            .finish_dictation = [calls = calls, gate = finish_gate](platform::Shell&, AppState& state, FromShortcut from) -> Result<HostStatus> {
                // The wait comes before the report, so a received "finish" means the gate was
                // opened, and the flag it carries was read after the hold.
                if (gate.valid())
                    gate.wait();
                calls.send({ "finish", from, core::current_thread_name(), state.stop_pending->load() });
                return std::unexpected("finish failed; the executor does not care");
            },
        };
    }
};

// Runs the executor on a joinable thread over a started application. Each test calls start()
// itself, because some must change settings or supply a gate first.
class ShortcutExecutor : public ::testing::Test {
protected:
    void start(std::shared_future<void> gate = {})
    {
        auto [sender, receiver] = core::make_channel<StepCall>();
        m_calls.emplace(std::move(receiver));
        m_steps.emplace(RecordingSteps { .calls = std::move(sender), .finish_gate = std::move(gate) });
        auto thread = start_shortcut_executor_thread(f.shell, m_steps->steps(), core::Detached::No);
        ASSERT_TRUE(thread) << thread.error();
        m_thread = std::move(*thread);
    }

    StepCall next_call()
    {
        // The long timeout only limits a failing run. On failure an empty StepCall is returned, so
        // the caller's comparisons fail instead of dereferencing nothing.
        auto call = m_calls->recv_timeout(10s);
        EXPECT_TRUE(call) << "the executor ran no step";
        return call ? *call : StepCall {};
    }

    // Closing the channel ends the executor.
    void TearDown() override
    {
        **state->shortcut_sender.lock() = std::nullopt;
        // Not joinable when a test never started the thread or has already joined it.
        if (m_thread.joinable()) {
            EXPECT_TRUE(m_thread.join());
        }
    }

    app_test::AppFixture f { platform::FakeShellOptions { .tasks = platform::FakeTaskMode::Inline } };
    // Initialised from f, so it must stay declared after it.
    std::shared_ptr<AppState> state = f.start();
    std::optional<RecordingSteps> m_steps;
    std::optional<core::Receiver<StepCall>> m_calls;
    core::Thread m_thread;
};

// The three actions are queued without waiting in between, so the expected begin, finish, begin
// shows that the channel keeps their order.
TEST_F(ShortcutExecutor, RunsEachActionOnItsOwnThreadInOrderAsAShortcutDictation)
{
    start();
    hand_over_shortcut_action(f.shell, *state, ShortcutAction::Start);
    hand_over_shortcut_action(f.shell, *state, ShortcutAction::Stop);
    hand_over_shortcut_action(f.shell, *state, ShortcutAction::Start);

    for (auto const* step : { "begin", "finish", "begin" }) {
        auto call = next_call();
        EXPECT_EQ(call.step, step);
        EXPECT_EQ(call.from_shortcut, FromShortcut::Yes);
        EXPECT_EQ(call.thread, "zorvane-shortcut-worker");
    }
}

TEST_F(ShortcutExecutor, AStopStaysPendingUntilFinishReturnsAndTogglePressesMeanwhileAreIgnored)
{
    std::promise<void> release;
    // The gate is still closed, so finish cannot return while the two presses below are handled.
    start(release.get_future().share());
    app_test::set_session_state(*state, core::SessionState::Recording);
    auto const origin = std::chrono::steady_clock::now();
    // In a recording session this toggle press asks for a stop and marks it pending. The one a
    // second later finds the mark and must queue nothing.
    handle_shortcut_edge(f.shell, *state, ShortcutEdge::Press, origin);
    handle_shortcut_edge(f.shell, *state, ShortcutEdge::Press, origin + 1s);
    EXPECT_TRUE(state->stop_pending->load());
    release.set_value();
    auto call = next_call();
    EXPECT_EQ(call.step, "finish");
    EXPECT_TRUE(call.stop_pending) << "still pending while finish runs";
    // This wait does two jobs: it shows that no second step was queued, and it gives the executor
    // time to clear the flag, which happens only after finish has reported and returned.
    EXPECT_FALSE(m_calls->recv_timeout(100ms)) << "the second press was ignored";
    EXPECT_FALSE(state->stop_pending->load());
}

TEST_F(ShortcutExecutor, AFailedStartForgetsTheHoldSoTheNextPressStartsAgain)
{
    // In hold mode a press starts and a release stops, so a start that failed must not leave the
    // key counted as held.
    ASSERT_TRUE((*state->repository_state.lock())->repository->update_settings({ .shortcutMode = core::ShortcutMode::Hold }));
    start();
    *m_steps->fail_begin = true;

    handle_shortcut_edge(f.shell, *state, ShortcutEdge::Press);
    EXPECT_EQ(next_call().step, "begin");
    // The executor resets the coordinator after the failed begin returns.
    EXPECT_TRUE(test_support::wait_until([&] { return !(*state->shortcut_coordinator.lock())->pressed(); }));
    // The release belongs to the failed start. Had it queued a stop, the next reported step would
    // be "finish" rather than the "begin" expected below.
    handle_shortcut_edge(f.shell, *state, ShortcutEdge::Release);
    handle_shortcut_edge(f.shell, *state, ShortcutEdge::Press);
    EXPECT_EQ(next_call().step, "begin") << "a press, not a stop";
}

TEST_F(ShortcutExecutor, AClosedChannelEndsTheThreadAndClearsTheSenderAndThePendingStop)
{
    start();
    // Set by hand, with no stop queued, so the false read after the join can only come from the
    // thread's own cleanup.
    state->stop_pending->store(true);
    **state->shortcut_sender.lock() = std::nullopt;
    ASSERT_TRUE(m_thread.join());
    EXPECT_FALSE(state->stop_pending->load());
    EXPECT_FALSE((*state->shortcut_sender.lock())->has_value());
}

// Covers the whole path: registered accelerator, edge handler, channel, executor, step. The other
// tests enter it further along.
TEST_F(ShortcutExecutor, AnEdgeFromTheRegisteredShortcutReachesTheExecutor)
{
    start();
    ASSERT_TRUE(apply_shortcut_binding(f.shell, *state, "CommandOrControl+Shift+Space", PromptAccessibility::No));
    ASSERT_TRUE(f.shortcuts->press_for_testing("CommandOrControl+Shift+Space"));
    ASSERT_TRUE(f.shortcuts->release_for_testing("CommandOrControl+Shift+Space"));
    EXPECT_EQ(next_call().step, "begin") << "toggle: the press starts, the release does nothing";
    EXPECT_FALSE(m_calls->recv_timeout(100ms));
}

TEST(ShortcutExecutorStart, ASenderThatCannotBeStoredLeavesNoExecutor)
{
    app_test::AppFixture f;
    auto state = f.start();
    // With this lock poisoned the sender cannot be put into AppState, and an executor nobody can
    // reach would be useless, so starting must return an error.
    state->shortcut_sender.poison_for_testing();
    auto started = start_shortcut_executor(f.shell);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), "无法保存快捷键后台任务");
}

TEST(ShortcutExecutorStart, TheDetachedExecutorStoresItsSenderAndEndsWithTheState)
{
    // Held by pointer so that the shell can be destroyed inside the test.
    auto f = std::make_unique<app_test::AppFixture>();
    auto state = f->start();
    ASSERT_TRUE(start_shortcut_executor(f->shell));
    EXPECT_TRUE((*state->shortcut_sender.lock())->has_value());
    // This reference must go first. Otherwise it would keep AppState, and the sender in it, alive
    // beyond the fixture, and the channel would stay open.
    state.reset();
    // The AppState goes with the shell, and its sender with it: the thread
    // ends on its closed channel without touching either.
    f.reset();
}

// The opposite case to the test above: AppState is kept, so the channel stays open and the thread
// must notice the missing shell when an action arrives.
TEST(ShortcutExecutorLifetime, AnActionAfterTheShellIsGoneEndsTheThreadWithoutAStep)
{
    std::optional<app_test::AppFixture> f;
    f.emplace(platform::FakeShellOptions { .tasks = platform::FakeTaskMode::Inline });
    auto state = f->start();
    auto [sender, receiver] = core::make_channel<StepCall>();
    RecordingSteps steps { .calls = std::move(sender) };
    auto thread = start_shortcut_executor_thread(f->shell, steps.steps(), core::Detached::No);
    ASSERT_TRUE(thread) << thread.error();
    f.reset();
    // The AppState outlives the shell here, and so does its sender.
    auto executor = **state->shortcut_sender.lock();
    ASSERT_TRUE(executor);
    (void)executor->send(ShortcutAction::Start);
    EXPECT_TRUE(thread->join());
    // No waiting is needed, since the thread has been joined and can report nothing more.
    EXPECT_FALSE(receiver.recv_timeout(0ms)) << "no step ran for a shell that is gone";
}

}
}

/*
 * Feeds shortcut presses and releases to handle_shortcut_edge and reads the resulting start and
 * stop actions from a channel whose sender sits in the AppState. In toggle mode an edge is judged
 * by last_toggle, the session state and stop_pending; in hold mode the shortcut_coordinator
 * remembers whether the shortcut is down. No executor runs here, so the tests clear stop_pending
 * themselves wherever a finished stop is needed. The later tests take away the repository, a lock
 * or the sender, and finally let several threads compete for one stop.
 */
#include "desktop/shortcuts/shortcut_edge.h"
#include "support/app_fixture.h"

#include <gtest/gtest.h>

#include <thread>

namespace desktop {
namespace {

using core::SessionState;
using core::ShortcutAction;
using core::ShortcutEdge;
using namespace std::chrono_literals;

constexpr auto kStart = ShortcutAction::Start;
constexpr auto kStop = ShortcutAction::Stop;

// The AppState with a channel in place of the executor, so the test sees
// every action handed over.
class ShortcutEdges : public ::testing::Test {
protected:
    void SetUp() override { connect(); }

    void connect()
    {
        // The sender goes into the state and the receiver stays with the fixture. In the
        // assignment below, the first dereference opens the lock result and the second the guard,
        // so what is replaced is the value the lock protects.
        auto [sender, receiver] = core::make_channel<ShortcutAction>();
        **state->shortcut_sender.lock() = std::move(sender);
        m_receiver.emplace(std::move(receiver));
    }

    // Times are offsets from m_origin handed in as arguments, so the debounce is tested to the
    // millisecond without sleeping.
    void edge(ShortcutEdge edge, std::chrono::milliseconds at)
    {
        handle_shortcut_edge(f.shell, *state, edge, m_origin + at);
    }

    // Drains the channel without waiting, so a second call returns only what arrived since the
    // first. This relies on an action being in the channel by the time edge() returns.
    std::vector<ShortcutAction> actions()
    {
        std::vector<ShortcutAction> received;
        while (auto action = m_receiver->try_recv())
            received.push_back(*action);
        return received;
    }

    // Must stay above state, whose initializer calls f.start(). No settings are written, and the
    // fixture's tests rely on a fresh start being in toggle mode.
    app_test::AppFixture f { platform::FakeShellOptions { .tasks = platform::FakeTaskMode::Inline } };
    std::shared_ptr<AppState> state = f.start();
    std::optional<core::Receiver<ShortcutAction>> m_receiver;
    std::chrono::steady_clock::time_point const m_origin = std::chrono::steady_clock::now();
};

TEST(ToggleAction, RecordingStopsTheBusyStatesIgnoreAndTheRestStart)
{
    std::map<SessionState, std::optional<ShortcutAction>> const expected {
        { SessionState::Idle, kStart }, { SessionState::StartingWorker, std::nullopt }, { SessionState::WorkerReady, kStart },
        { SessionState::LoadingModel, std::nullopt }, { SessionState::Ready, kStart }, { SessionState::Recording, kStop },
        { SessionState::Transcribing, std::nullopt }, { SessionState::Rewriting, std::nullopt }, { SessionState::Completed, kStart },
        { SessionState::Failed, kStart },
    };
    // at() throws for a state that the table lacks, so a state added to ALL_SESSION_STATES fails
    // here until its toggle action is decided.
    for (auto session : core::ALL_SESSION_STATES)
        EXPECT_EQ(toggle_action(session), expected.at(session)) << core::json::wire_name(session);
}

// One edge of a debounce case. The kind defaults to a press, so { 100 } is a press at 100 ms,
// while a release has to be spelled out.
struct Press {
    int at_ms;
    ShortcutEdge edge { ShortcutEdge::Press };
};

struct DebounceCase {
    char const* name;
    std::vector<Press> edges;
    std::vector<ShortcutAction> actions;
};

// The window runs from the latest press, not from the latest press that acted. With presses at 0,
// 100 and 200, the last comes only 100 ms after the ignored one and is dropped; at 0, 100 and 260
// the gap is 160 ms and it acts. A gap of exactly 160 ms is enough. In the release case the press
// at 170 is measured from the press at 10, not from the release at 100.
TEST_F(ShortcutEdges, ToggleDebounceIsRestartedByEveryPressEvenAnIgnoredOne)
{
    for (auto const& c : std::initializer_list<DebounceCase> {
             { "100 ms apart: one start, and 200 ms after the first is still too soon", { { 0 }, { 100 }, { 200 } }, { kStart } },
             { "160 ms apart: both act", { { 0 }, { 160 } }, { kStart, kStart } },
             { "159 ms apart: one", { { 0 }, { 159 } }, { kStart } },
             { "a quiet spell after a bounce acts again", { { 0 }, { 100 }, { 260 } }, { kStart, kStart } },
             { "releases never act nor restart the window", { { 0, ShortcutEdge::Release }, { 10 }, { 100, ShortcutEdge::Release }, { 170 } }, { kStart, kStart } },
         }) {
        **state->last_toggle.lock() = std::nullopt;
        // All cases share m_origin, so without the reset above, the press at 0 ms would be
        // compared with the last press of the case before it.
        for (auto const& e : c.edges)
            edge(e.edge, std::chrono::milliseconds(e.at_ms));
        // A second accepted press gives a start again, not a stop, because nothing carries out the
        // first start and the session never becomes Recording.
        EXPECT_EQ(actions(), c.actions) << c.name;
    }
}

TEST_F(ShortcutEdges, ToggleReadsTheSessionStateAndOnlyOneStopIsOnItsWay)
{
    for (auto session : { SessionState::Transcribing, SessionState::Rewriting, SessionState::StartingWorker, SessionState::LoadingModel }) {
        app_test::set_session_state(*state, session);
        // Each press is at 0 ms and last_toggle is cleared after it, so the silence comes from the
        // session state and not from the debounce.
        edge(ShortcutEdge::Press, 0ms);
        **state->last_toggle.lock() = std::nullopt;
    }
    EXPECT_TRUE(actions().empty());

    app_test::set_session_state(*state, SessionState::Recording);
    edge(ShortcutEdge::Press, 0ms);
    EXPECT_EQ(actions(), (std::vector { kStop }));
    // Handing over the stop sets the flag. It stays set because no executor is there to finish the
    // stop.
    EXPECT_TRUE(state->stop_pending->load());
    // 500 ms is far beyond the debounce window, so only the pending stop can be the reason this
    // press is ignored.
    edge(ShortcutEdge::Press, 500ms);
    EXPECT_TRUE(actions().empty()) << "a press while the stop is pending is ignored";
    EXPECT_EQ(**state->last_toggle.lock(), m_origin + 500ms) << "and still restarts the window";
}

// In hold mode the first press starts and the release stops. Key repeats arrive as further presses
// while the shortcut is already down and give nothing, and a release counts only after a press.
TEST(ShortcutEdgesHold, PressStartsReleaseStopsRepeatsAndStrayReleasesDoNothing)
{
    struct Case {
        char const* name;
        std::vector<ShortcutEdge> edges;
        std::vector<ShortcutAction> actions;
    };
    for (auto const& c : std::initializer_list<Case> {
             { "press, release", { ShortcutEdge::Press, ShortcutEdge::Release }, { kStart, kStop } },
             { "press, press, release", { ShortcutEdge::Press, ShortcutEdge::Press, ShortcutEdge::Release }, { kStart, kStop } },
             { "a release without a press", { ShortcutEdge::Release }, {} },
         }) {
        // A fixture for each case gives a coordinator with nothing pressed, so no hold carries
        // over from the case before.
        app_test::AppFixture f({ .tasks = platform::FakeTaskMode::Inline });
        f.write_settings({ .shortcutMode = core::ShortcutMode::Hold });
        auto state = f.start();
        auto [sender, receiver] = core::make_channel<ShortcutAction>();
        **state->shortcut_sender.lock() = sender;
        for (auto e : c.edges) {
            // No time is passed, and the edges follow each other at once. Hold mode does not
            // debounce them.
            handle_shortcut_edge(f.shell, *state, e);
            // The executor would end each stop before the next edge.
            state->stop_pending->store(false);
        }
        std::vector<ShortcutAction> received;
        while (auto action = receiver.try_recv())
            received.push_back(*action);
        EXPECT_EQ(received, c.actions) << c.name;
    }
}

// Traced through: the first press starts, the release hands over no stop because one is pending
// but still clears the hold, the next press is ignored, and the last press starts again once the
// flag is down. That leaves two starts and no stop.
TEST(ShortcutEdgesHold, AReleaseWhileAStopIsPendingOnlyForgetsTheHold)
{
    app_test::AppFixture f({ .tasks = platform::FakeTaskMode::Inline });
    f.write_settings({ .shortcutMode = core::ShortcutMode::Hold });
    auto state = f.start();
    auto [sender, receiver] = core::make_channel<ShortcutAction>();
    **state->shortcut_sender.lock() = sender;

    handle_shortcut_edge(f.shell, *state, ShortcutEdge::Press);
    state->stop_pending->store(true);
    handle_shortcut_edge(f.shell, *state, ShortcutEdge::Release);
    handle_shortcut_edge(f.shell, *state, ShortcutEdge::Press);
    // If the ignored press were remembered as held, the next press would count as a repeat and
    // start nothing.
    EXPECT_FALSE((*state->shortcut_coordinator.lock())->pressed());
    state->stop_pending->store(false);
    handle_shortcut_edge(f.shell, *state, ShortcutEdge::Press);

    std::vector<ShortcutAction> received;
    while (auto action = receiver.try_recv())
        received.push_back(*action);
    EXPECT_EQ(received, (std::vector { kStart, kStart }));
}

TEST(ShortcutEdgesFallback, WithoutARepositoryEveryEdgeIsHandledAsHold)
{
    app_test::AppFixture f({ .tasks = platform::FakeTaskMode::Inline });
    // The text is the reason given for having no repository. The shortcut mode cannot be read
    // then, and Hold is used although a fresh start with a repository toggles.
    auto state = f.start_with(RefinementPipeline {}, "数据文件已损坏");
    EXPECT_EQ(state->current_shortcut_mode(), core::ShortcutMode::Hold) << "the sentences describe the mode the edges are handled in";
    auto [sender, receiver] = core::make_channel<ShortcutAction>();
    **state->shortcut_sender.lock() = sender;
    handle_shortcut_edge(f.shell, *state, ShortcutEdge::Press);
    handle_shortcut_edge(f.shell, *state, ShortcutEdge::Release);
    EXPECT_EQ(receiver.try_recv(), kStart);
    // The stop on release is what tells hold from toggle, where a release does nothing.
    EXPECT_EQ(receiver.try_recv(), kStop);
}

// The first case writes Toggle on purpose: getting a start and a stop shows that the mode fell
// back to Hold. In the other two the mode is readable, but the lock that its own handling needs is
// poisoned, so no action comes out.
TEST(ShortcutEdgesFallback, APoisonedRepositoryLockIsHoldTooAndOtherLocksDropTheEdge)
{
    struct Case {
        char const* name;
        core::ShortcutMode mode;
        std::function<void(AppState&)> poison;
        std::vector<ShortcutAction> actions;
    };
    for (auto const& c : std::initializer_list<Case> {
             { "repository", core::ShortcutMode::Toggle, [](AppState& s) { s.repository_state.poison_for_testing(); }, { kStart, kStop } },
             { "last toggle", core::ShortcutMode::Toggle, [](AppState& s) { s.last_toggle.poison_for_testing(); }, {} },
             { "coordinator", core::ShortcutMode::Hold, [](AppState& s) { s.shortcut_coordinator.poison_for_testing(); }, {} },
         }) {
        app_test::AppFixture f({ .tasks = platform::FakeTaskMode::Inline });
        f.write_settings({ .shortcutMode = c.mode });
        auto state = f.start();
        auto [sender, receiver] = core::make_channel<ShortcutAction>();
        **state->shortcut_sender.lock() = sender;
        // The lock is poisoned only after start(), so the start itself runs with all locks intact.
        c.poison(*state);
        handle_shortcut_edge(f.shell, *state, ShortcutEdge::Press);
        state->stop_pending->store(false);
        handle_shortcut_edge(f.shell, *state, ShortcutEdge::Release);
        std::vector<ShortcutAction> received;
        while (auto action = receiver.try_recv())
            received.push_back(*action);
        EXPECT_EQ(received, c.actions) << c.name;
    }
}

TEST(ShortcutEdgesHandOver, WithoutAnExecutorTheEdgeIsUndoneAndTheUserIsTold)
{
    for (bool poisoned_sender : { false, true }) {
        app_test::AppFixture f({ .tasks = platform::FakeTaskMode::Inline });
        f.write_settings({ .shortcutMode = core::ShortcutMode::Hold });
        auto state = f.start();
        // The other pass leaves the state without a sender. Both ways must end in the same report.
        if (poisoned_sender)
            state->shortcut_sender.poison_for_testing();
        {
            // Set to true so that the false expected in the status below can only come from the
            // report. The block lets go of the Host lock before the edge is handled.
            auto host = state->host.lock();
            (*host)->microphone_ready = true;
        }

        handle_shortcut_edge(f.shell, *state, ShortcutEdge::Press);
        EXPECT_FALSE((*state->shortcut_coordinator.lock())->pressed()) << "the following release gives nothing";
        auto statuses = f.statuses();
        ASSERT_EQ(statuses.size(), 1U);
        EXPECT_EQ(statuses[0]["message"], "快捷键后台任务不可用，请使用手动录音按钮。");
        EXPECT_EQ(statuses[0]["microphoneMessage"], "快捷键后台任务不可用，请使用手动录音按钮。");
        EXPECT_EQ(statuses[0]["microphoneReady"], false);

        handle_shortcut_edge(f.shell, *state, ShortcutEdge::Release);
        EXPECT_EQ(f.statuses().size(), 1U) << "nothing was pressed, so nothing is handed over";
    }

    // The toggle side of the same rule: a stop raises stop_pending before it is handed over. If
    // the flag stayed up after the failure, later presses would be ignored as if a stop were under
    // way.
    app_test::AppFixture f({ .tasks = platform::FakeTaskMode::Inline });
    auto state = f.start();
    app_test::set_session_state(*state, SessionState::Recording);
    handle_shortcut_edge(f.shell, *state, ShortcutEdge::Press);
    EXPECT_FALSE(state->stop_pending->load()) << "a stop that found no executor is released again";
}

// Tasks are queued here, so the report waits as a task until the test runs it. Made directly in
// the edge handler, it would block on the Host lock this thread is holding.
TEST(ShortcutEdgesHandOver, TheReportOfAMissingExecutorNeverWaitsOnTheEdgeThread)
{
    app_test::AppFixture f({ .tasks = platform::FakeTaskMode::Queued });
    f.write_settings({ .shortcutMode = core::ShortcutMode::Hold });
    auto state = f.start();
    {
        // A dictation holds the Host lock; the edge must still return.
        auto host = state->host.lock();
        handle_shortcut_edge(f.shell, *state, ShortcutEdge::Press);
        EXPECT_TRUE(f.statuses().empty());
    }
    // Exactly one task was queued, and it is run only after the block above has released the lock.
    EXPECT_EQ(f.shell.task_runtime().run_pending_for_testing(), 1U);
    EXPECT_EQ(f.statuses().size(), 1U);
}

// Eight threads try to stop the same recording in each of 20 windows. The first to raise
// stop_pending hands over its stop, and the others must find the flag up and give nothing.
TEST(ShortcutEdgesHandOver, ExactlyOneStopPerPendingWindowWhateverTheThreads)
{
    app_test::AppFixture f({ .tasks = platform::FakeTaskMode::Inline });
    auto state = f.start();
    auto [sender, receiver] = core::make_channel<ShortcutAction>();
    **state->shortcut_sender.lock() = sender;
    app_test::set_session_state(*state, SessionState::Recording);
    auto const origin = std::chrono::steady_clock::now();

    for (int window = 0; window < 20; ++window) {
        std::atomic<bool> go { false };
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) {
            // t is captured by value because the loop changes it. The rest is captured by
            // reference, which holds because the threads are joined before the window's variables
            // go away.
            threads.emplace_back([&, t] {
                while (!go)
                    std::this_thread::yield();
                // Half of them come as toggle presses far enough apart to
                // pass the debounce, half as a second edge source handing a
                // stop over directly.
                if (t % 2 == 0)
                    handle_shortcut_edge(f.shell, *state, ShortcutEdge::Press, origin + std::chrono::seconds(window * 100 + t));
                else
                    hand_over_shortcut_action(f.shell, *state, kStop);
            });
        }
        go = true;
        for (auto& thread : threads)
            thread.join();
        int stops = 0;
        while (auto action = receiver.try_recv())
            stops += *action == kStop ? 1 : 0;
        EXPECT_EQ(stops, 1) << "window " << window;
        // The flag outlives the hand-over; clearing it below is what opens the next window.
        EXPECT_TRUE(state->stop_pending->load());
        // The executor finished the stop.
        state->stop_pending->store(false);
        **state->last_toggle.lock() = std::nullopt;
    }
}

}
}

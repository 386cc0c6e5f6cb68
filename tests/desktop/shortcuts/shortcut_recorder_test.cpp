/*
 * Checks how the words of a shortcut recorder suspend and resume the global shortcuts. A waiting
 * word suspends them and starts a lease on the main thread; an ended word, or a lease that runs
 * out with no newer word, resumes them. The fake service logs its calls, which shows that renewals
 * and late leases do not ask it again. Delays are held back, so each test decides when a lease
 * runs out.
 */
#include "desktop/shortcuts/shortcut_binding.h"
#include "desktop/shortcuts/shortcut_recorder.h"
#include "support/app_fixture.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace desktop {
namespace {

using Kind = platform::FakeGlobalShortcuts::CallKind;
using Call = platform::FakeGlobalShortcuts::Call;

// Keeps only the suspend and resume calls, in order, so the registration made in SetUp does not
// show up in the comparisons.
std::vector<Kind> suspensions(platform::FakeGlobalShortcuts const& shortcuts)
{
    std::vector<Kind> kinds;
    for (auto const& call : shortcuts.calls_for_testing())
        if (call.kind == Kind::Suspend || call.kind == Kind::Resume)
            kinds.push_back(call.kind);
    return kinds;
}

TEST(ShortcutRecorderWords, WaitingAndEndedAreTheOnlyWords)
{
    EXPECT_EQ(shortcut_recorder_word("waiting"), ShortcutRecorderWord::Waiting);
    EXPECT_EQ(shortcut_recorder_word("ended"), ShortcutRecorderWord::Ended);
    auto const other = shortcut_recorder_word("paused");
    ASSERT_FALSE(other);
    EXPECT_EQ(other.error(), "invalid args `shortcutRecorder` for command `get_status`: unknown variant `paused`, expected `waiting` or `ended`");
}

class ShortcutRecorder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Delays are held before any word is heard, so leases pile up until
        // run_delayed_for_testing. The binding gives the recorder a registered shortcut to
        // suspend.
        f.shell.main_thread().hold_delays_for_testing();
        ASSERT_TRUE(apply_shortcut_binding(f.shell, *state, "CommandOrControl+Shift+Space", PromptAccessibility::No));
    }

    app_test::AppFixture f;
    std::shared_ptr<AppState> state = f.start();
};

TEST_F(ShortcutRecorder, WhileTheRecorderWaitsTheShortcutDeliversNothing)
{
    hear_shortcut_recorder(f.shell, *state, ShortcutRecorderWord::Waiting);
    EXPECT_TRUE(f.shortcuts->suspended_for_testing());
    // Renewals keep it suspended, without asking the service again.
    hear_shortcut_recorder(f.shell, *state, ShortcutRecorderWord::Waiting);
    EXPECT_EQ(suspensions(*f.shortcuts), std::vector<Kind> { Kind::Suspend });
    // Each waiting word starts a lease of its own, and a renewal does not cancel the earlier one.
    EXPECT_EQ(f.shell.main_thread().delays_for_testing(), (std::vector<std::chrono::milliseconds> { kShortcutRecorderLease, kShortcutRecorderLease }));

    hear_shortcut_recorder(f.shell, *state, ShortcutRecorderWord::Ended);
    EXPECT_FALSE(f.shortcuts->suspended_for_testing());
    EXPECT_EQ(suspensions(*f.shortcuts), (std::vector<Kind> { Kind::Suspend, Kind::Resume }));
    EXPECT_EQ(f.shortcuts->registered_for_testing(), std::vector<std::string> { "CommandOrControl+Shift+Space" }) << "the binding stays registered throughout";

    // The leases that were still running find a recorder that has ended.
    f.shell.main_thread().run_delayed_for_testing();
    f.shell.task_runtime().wait_for_tasks_for_testing();
    // A repeated ended word finds nothing suspended and must not add a second Resume.
    hear_shortcut_recorder(f.shell, *state, ShortcutRecorderWord::Ended);
    EXPECT_EQ(suspensions(*f.shortcuts), (std::vector<Kind> { Kind::Suspend, Kind::Resume }));
}

TEST_F(ShortcutRecorder, ARecorderThatFallsSilentLetsTheShortcutBackWhenItsWordLapses)
{
    hear_shortcut_recorder(f.shell, *state, ShortcutRecorderWord::Waiting);
    ASSERT_TRUE(f.shortcuts->suspended_for_testing());
    EXPECT_EQ(f.shell.main_thread().run_delayed_for_testing(), 1U);
    // The resume runs as a task after the lease fires, so the test waits for it before looking at
    // the service.
    f.shell.task_runtime().wait_for_tasks_for_testing();
    EXPECT_FALSE(f.shortcuts->suspended_for_testing()) << "the lapsed word did not resume the shortcuts";
    EXPECT_EQ(suspensions(*f.shortcuts), (std::vector<Kind> { Kind::Suspend, Kind::Resume }));
}

TEST_F(ShortcutRecorder, AWordLapsesOnlyIfNoneCameAfterIt)
{
    hear_shortcut_recorder(f.shell, *state, ShortcutRecorderWord::Waiting);
    // The lease of the first word runs out after a renewal: nothing resumes.
    (*state->shortcut_recorder.lock())->last_word += 1;
    // Raising last_word by hand plays a renewal without starting a second lease, so exactly one
    // delay runs. It finds that its word is no longer the latest and leaves the shortcuts
    // suspended.
    EXPECT_EQ(f.shell.main_thread().run_delayed_for_testing(), 1U);
    f.shell.task_runtime().wait_for_tasks_for_testing();
    EXPECT_TRUE(f.shortcuts->suspended_for_testing());
    EXPECT_EQ(suspensions(*f.shortcuts), std::vector<Kind> { Kind::Suspend });
}

}
}

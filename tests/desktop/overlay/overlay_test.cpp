/*
 * Follows the overlay from host status to window. decide_overlay turns a status into visibility,
 * height, interactivity and a completion timer; overlay_position turns a monitor and a height into
 * a physical position; update_overlay_window applies a request to the window. The first two are
 * checked as tables of values. The window tests use fakes that record each operation, so the order
 * of the steps is compared as well, and they must set a monitor first wherever a position is
 * expected.
 */
#include "desktop/overlay/overlay_decision.h"
#include "desktop/overlay/overlay_geometry.h"
#include "desktop/overlay/overlay_window.h"

#include "platform/fake/fake_shell.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace desktop {
namespace {

using core::SessionState;
using enum core::SessionState;
using platform::Monitor;
using platform::PhysicalPosition;

// Rows are initialised by position, so the order of these fields is part of every row. The
// expected decision reads visible, height, interactive, timer.
struct DecisionCase {
    char const* name;
    SessionState state;
    std::optional<OverlayAction> action;
    bool attached;
    std::optional<RefinementProgress> progress;
    bool show_progress;
    OverlayDecision expected;
};

// Finished without an error: on show in a Completed session this gives the short timer.
RefinementProgress completed_progress() { return { .zorvaneCompletedSeconds = 3.0 }; }
// Finished with an error, which gives the long timer, but only in a Completed session; the row
// with a Failed session stays hidden.
RefinementProgress failed_progress() { return { .failedSeconds = 3.0, .error = "失败" }; }
// Neither completed nor failed, so it starts no timer and does not keep a Completed session
// visible.
RefinementProgress running_progress() { return { .messageSentSeconds = 1.0 }; }

TEST(OverlayDecision, FirstMatchingRuleDecides)
{
    constexpr auto login = OverlayAction::ChatGptLogin;
    using enum CompletionTimer;
    // The height follows from what is on show: 122 for the status alone, 80 for an action alone,
    // 210 for both. Idle with a login action is thus 80, and 210 once the action is attached. An
    // action also makes the overlay interactive, and it keeps the overlay visible in states that
    // would otherwise hide it, such as Ready.
    for (auto const& c : std::initializer_list<DecisionCase> {
             { "recording without action", Recording, {}, false, {}, false, { true, 122, false, None } },
             { "recording with action", Recording, login, false, {}, false, { true, 210, true, None } },
             { "loading model", LoadingModel, {}, false, {}, false, { true, 122, false, None } },
             { "transcribing", Transcribing, {}, false, {}, false, { true, 122, false, None } },
             { "rewriting with progress", Rewriting, {}, false, running_progress(), true, { true, 122, false, None } },
             { "idle with bar", Idle, login, false, {}, false, { true, 80, true, None } },
             { "idle with attached bar", Idle, login, true, {}, false, { true, 210, true, None } },
             { "idle", Idle, {}, false, {}, false, { false, 122, false, None } },
             { "starting worker", StartingWorker, {}, false, {}, false, { true, 122, false, None } },
             { "ready", Ready, {}, false, {}, false, { false, 122, false, None } },
             { "ready with action", Ready, OverlayAction::BrowserRequired, false, {}, false, { true, 80, true, None } },
             { "failed", Failed, {}, false, failed_progress(), true, { false, 122, false, None } },
             { "refined and on show", Completed, {}, false, completed_progress(), true, { true, 122, false, Short } },
             { "refinement failed on show", Completed, {}, false, failed_progress(), true, { true, 122, false, Long } },
             { "refined on show with action", Completed, login, false, completed_progress(), true, { true, 210, true, Short } },
             { "refined, not on show", Completed, {}, false, completed_progress(), false, { false, 122, false, None } },
             { "completed, progress unfinished", Completed, {}, false, running_progress(), true, { false, 122, false, None } },
             { "completed, progress unfinished, action", Completed, login, true, running_progress(), true, { true, 210, true, None } },
             { "local rules result", Completed, {}, false, {}, true, { false, 122, false, None } },
         }) {
        // A fresh status for each row, so no field carries over from the row before.
        HostStatus status;
        status.sessionState = c.state;
        status.overlayAction = c.action;
        status.overlayActionAttached = c.attached;
        status.refinementProgress = c.progress;
        status.showRefinementProgressInOverlay = c.show_progress;
        EXPECT_EQ(decide_overlay(status), c.expected) << c.name;
    }
}

// Geometry and work area get the same rectangle, so an origin such as y = 50 moves both.
Monitor monitor_at(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height, double scale)
{
    platform::PhysicalRect const rect { { x, y }, { width, height } };
    return { .name = "m", .geometry = rect, .work_area = rect, .scale_factor = scale };
}

// The overlay is 430 wide with a margin of 36 below it, both scaled and rounded before the
// position is worked out. At scale 2 on a work area of 2880 × 1750 from y = 50: x = (2880 - 860) /
// 2 = 1010 and y = 50 + 1750 - 244 - 72 = 1484. If the result falls left of or above the work
// area, its edge is used: with a height of 140, 140 - 122 - 36 = -18 becomes 0. At scale 0.1 the
// spare width 957 is halved to 478, the fraction dropped.
TEST(OverlayPosition, BottomCentreOfTheWorkArea)
{
    struct Case {
        char const* name;
        Monitor monitor;
        double height;
        PhysicalPosition expected;
    };
    for (auto const& c : std::initializer_list<Case> {
             // ws 860, hs 244, ms 72.
             { "scale 2", monitor_at(0, 50, 2880, 1750, 2.0), 122, { 1010, 1484 } },
             { "scale 1", monitor_at(0, 0, 1920, 1080, 1.0), 122, { 745, 922 } },
             // 430 × 1.25 = 537.5 -> 538, 122 × 1.25 = 152.5 -> 153, 36 × 1.25 = 45.
             { "scale 1.25 rounds half away from zero", monitor_at(0, 0, 1920, 1080, 1.25), 122, { 691, 882 } },
             { "scale 1.25, stacked", monitor_at(0, 0, 1920, 1080, 1.25), 210, { 691, 772 } },
             { "second monitor", monitor_at(1920, 0, 1280, 1024, 1.0), 80, { 1920 + 425, 1024 - 80 - 36 } },
             { "negative origin", monitor_at(-1280, -200, 1280, 1024, 1.0), 122, { -1280 + 425, -200 + 1024 - 122 - 36 } },
             { "margin does not fit: never above the work area", monitor_at(0, 0, 1000, 140, 1.0), 122, { 285, 0 } },
             { "work area lower than the overlay", monitor_at(0, 25, 1000, 100, 1.0), 122, { 285, 25 } },
             { "narrower than the overlay", monitor_at(10, 0, 300, 1000, 1.0), 122, { 10, 842 } },
             // Scale 0.1: ws 43, hs 12, ms 4.
             { "scale 0 taken as 0.1", monitor_at(0, 0, 1000, 1000, 0.0), 122, { 478, 984 } },
             { "negative scale taken as 0.1", monitor_at(0, 0, 1000, 1000, -3.0), 122, { 478, 984 } },
             { "NaN scale taken as 0.1", monitor_at(0, 0, 1000, 1000, std::numeric_limits<double>::quiet_NaN()), 122, { 478, 984 } },
         }) {
        EXPECT_EQ(overlay_position(c.monitor, c.height), c.expected) << c.name;
    }
}

// 2.5 to 3 rules out rounding to even, and -2.5 to -3 rules out adding a half and taking the
// floor. Values beyond 32 bits stop at the nearest limit and NaN becomes 0, since a plain C++ cast
// of such values is undefined.
TEST(OverlayPosition, RoundsHalfAwayFromZeroAndSaturates)
{
    struct Case {
        double value;
        std::int32_t rounded;
    };
    for (auto const& [value, rounded] : std::initializer_list<Case> {
             { 2.5, 3 },
             { -2.5, -3 },
             { 2.4999, 2 },
             { 152.5, 153 },
             { 1e12, std::numeric_limits<std::int32_t>::max() },
             { -1e12, std::numeric_limits<std::int32_t>::min() },
             { std::numeric_limits<double>::quiet_NaN(), 0 },
         }) {
        EXPECT_EQ(round_to_i32(value), rounded) << value;
    }
}

// main_thread comes first because the screen and the window are built on it. The monitors meet at
// x = 1920 and differ in size and scale, so a test can tell which one was chosen.
struct ScreenFixture {
    platform::FakeMainThread main_thread;
    platform::FakeScreen screen { main_thread };
    platform::FakeWindow window { "overlay", main_thread };
    Monitor left = monitor_at(0, 0, 1920, 1080, 1.0);
    Monitor right = monitor_at(1920, 0, 2880, 1750, 2.0);
};

// Each step takes away the source that answered before and arranges the rest so that the next
// source gives a different monitor from the one after it.
TEST(OverlayMonitorChoice, CursorThenWindowThenPrimaryThenNone)
{
    ScreenFixture f;
    f.screen.set_monitors_for_testing({ f.left, f.right }, 0);
    f.window.set_monitor_for_testing(f.left);

    // x = 2000 lies on the right monitor while the window is on the left one, so only the pointer
    // can give this answer.
    f.screen.set_cursor_for_testing(PhysicalPosition { 2000, 10 });
    EXPECT_EQ(choose_overlay_monitor(f.screen, f.window), f.right) << "the monitor under the pointer";

    f.screen.set_cursor_for_testing(PhysicalPosition { -50, -50 });
    EXPECT_EQ(choose_overlay_monitor(f.screen, f.window), f.left) << "no monitor under the pointer: the window's";

    f.screen.set_cursor_for_testing(std::nullopt);
    // The window moves to the right monitor because the primary is the left one; otherwise the two
    // sources would give the same answer.
    f.window.set_monitor_for_testing(f.right);
    EXPECT_EQ(choose_overlay_monitor(f.screen, f.window), f.right) << "no pointer: the window's";

    f.window.set_monitor_for_testing(std::nullopt);
    EXPECT_EQ(choose_overlay_monitor(f.screen, f.window), f.left) << "the primary";

    f.screen.set_monitors_for_testing({}, std::nullopt);
    EXPECT_EQ(choose_overlay_monitor(f.screen, f.window), std::nullopt);

    // Starts from an empty list, so any operation found below must come from position_overlay.
    f.window.clear_operations();
    position_overlay(f.screen, f.window, 122);
    EXPECT_TRUE(f.window.operations().empty()) << "without a monitor the window stays";
}

// The show comes last, when size, click-through and position are already set, so the overlay does
// not appear in its old place. On the left monitor x = (1920 - 430) / 2 = 745 and y = 1080 - 210 -
// 36 = 834.
TEST(OverlayWindow, VisibleRequestSizesSetsClickThroughPlacesAndShows)
{
    using platform::IgnoreCursorEvents;
    for (bool interactive : { false, true }) {
        ScreenFixture f;
        f.screen.set_monitors_for_testing({ f.left }, 0);
        update_overlay_window(f.screen, f.window, { .visible = true, .height = 210, .interactive = interactive });
        // The window call states the opposite of the request: an interactive overlay must not
        // ignore the cursor.
        auto const ignore = interactive ? IgnoreCursorEvents::No : IgnoreCursorEvents::Yes;
        EXPECT_EQ(f.window.operations(), (std::vector<platform::WindowOperation> {
                                             platform::WindowSetInnerSize { { 430, 210 } },
                                             platform::WindowSetIgnoreCursorEvents { ignore },
                                             platform::WindowSetPosition { { 745, 834 } },
                                             platform::WindowShow {},
                                         }));
        EXPECT_TRUE(f.window.visible());
    }
}

// No monitor is set, because hiding neither sizes nor places the window. The second round finds
// the window hidden already and must still record both operations.
TEST(OverlayWindow, HiddenRequestSwitchesClickThroughOnAndHidesAlsoWhenHiddenAlready)
{
    using platform::IgnoreCursorEvents;
    ScreenFixture f;
    for (int round = 0; round < 2; ++round) {
        f.window.clear_operations();
        update_overlay_window(f.screen, f.window, { .visible = false });
        EXPECT_EQ(f.window.operations(), (std::vector<platform::WindowOperation> {
                                             platform::WindowSetIgnoreCursorEvents { IgnoreCursorEvents::Yes },
                                             platform::WindowHide {},
                                         }));
        EXPECT_FALSE(f.window.visible());
    }
    f.window.clear_operations();
    // The plain hide leaves click-through as it is, unlike a hidden request.
    hide_overlay_window(f.window);
    EXPECT_EQ(f.window.operations(), (std::vector<platform::WindowOperation> { platform::WindowHide {} }));
}

TEST(OverlayWindow, EveryStepIsTriedWhenAnEarlierOneFails)
{
    using enum platform::WindowOperationKind;
    ScreenFixture f;
    f.screen.set_monitors_for_testing({ f.left }, 0);
    for (auto kind : { SetInnerSize, SetIgnoreCursorEvents, SetPosition })
        f.window.fail_for_testing(kind, true);
    update_overlay_window(f.screen, f.window, { .visible = true, .height = 122, .interactive = false });
    // The fake records failed attempts too, so four operations mean that none of the three
    // failures stopped the steps after it. The show itself is not made to fail, hence the visible
    // window.
    EXPECT_EQ(f.window.operations().size(), 4U);
    EXPECT_TRUE(f.window.visible());
}

}
}

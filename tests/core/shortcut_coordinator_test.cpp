/*
 * Checks how key presses and releases become start and stop actions in hold mode. Each table case
 * feeds a list of edges to one coordinator and compares, after each edge, the action issued, the
 * pressed flag and the mode. The pressed flag is the memory between edges: it suppresses repeated
 * presses and decides whether a release has a hold to end. A stop that is still pending suppresses
 * actions, and a reset clears the flag.
 */
#include "core/shortcut_coordinator.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

namespace {

using core::ShortcutAction;
using core::ShortcutCoordinator;
using core::ShortcutEdge;
using core::ShortcutMode;
using core::StopPending;

TEST(ShortcutMode, HasItsByteValuesAndNames)
{
    static_assert(sizeof(ShortcutMode) == 1 && sizeof(ShortcutAction) == 1);
    EXPECT_EQ(static_cast<int>(ShortcutMode::Hold), 0);
    EXPECT_EQ(static_cast<int>(ShortcutMode::Toggle), 1);
    EXPECT_EQ(static_cast<int>(ShortcutAction::Start), 0);
    EXPECT_EQ(static_cast<int>(ShortcutAction::Stop), 1);
    EXPECT_EQ(nlohmann::json(ShortcutMode::Hold).dump(), "\"hold\"");
    EXPECT_EQ(nlohmann::ordered_json(ShortcutMode::Toggle).dump(), "\"toggle\"");
    EXPECT_EQ(core::json::from_wire_name<ShortcutMode>("hold"), ShortcutMode::Hold);
    EXPECT_EQ(core::json::from_wire_name<ShortcutMode>("toggle"), ShortcutMode::Toggle);
    // Names are matched exactly: a different case or a trailing space gives no mode.
    EXPECT_EQ(core::json::from_wire_name<ShortcutMode>("Toggle"), std::nullopt);
    EXPECT_EQ(core::json::from_wire_name<ShortcutMode>("hold "), std::nullopt);
}

// One edge with the conditions it arrives under, the action it must issue (empty for none) and the
// pressed flag it must leave behind. Steps of a case share a coordinator, so their order matters.
struct Step {
    ShortcutEdge edge;
    StopPending stop_pending;
    std::optional<ShortcutAction> action;
    bool pressed_after;
};

struct EdgeCase {
    std::string name;
    // When true, the test first sends a real press, so the steps begin inside a hold that has
    // already issued its start.
    bool pressed_before;
    std::vector<Step> steps;
};

class HoldEdge : public testing::TestWithParam<EdgeCase> { };

constexpr auto Press = ShortcutEdge::Press;
constexpr auto Release = ShortcutEdge::Release;
constexpr auto Free = StopPending::No;
constexpr auto Pending = StopPending::Yes;
constexpr auto Start = ShortcutAction::Start;
constexpr auto Stop = ShortcutAction::Stop;
constexpr std::optional<ShortcutAction> Nothing;

TEST_P(HoldEdge, IssuesOneStartAndOneStopPerHold)
{
    EdgeCase const& c = GetParam();
    // The coordinator begins in toggle mode on purpose. Finding hold mode after the steps shows
    // that handling a hold edge switches the mode itself.
    ShortcutCoordinator coordinator(ShortcutMode::Toggle);
    if (c.pressed_before) {
        ASSERT_EQ(coordinator.on_hold_edge(Press, Free), Start);
    }
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        Step const& step = c.steps[i];
        EXPECT_EQ(coordinator.on_hold_edge(step.edge, step.stop_pending), step.action) << "step " << i;
        EXPECT_EQ(coordinator.pressed(), step.pressed_after) << "step " << i;
        EXPECT_EQ(coordinator.mode(), ShortcutMode::Hold);
    }
}

// A release during a pending stop issues nothing yet still clears the flag, so a second release
// finds no hold to end. A press during a pending stop leaves the flag as it was: when unpressed,
// the next free press still starts; when pressed, the next free release still stops. A repeated
// press, such as key repeat, issues no second start.
INSTANTIATE_TEST_SUITE_P(Table, HoldEdge,
    testing::Values(
        EdgeCase { "PressPressRelease", false,
            { { Press, Free, Start, true }, { Press, Free, Nothing, true }, { Release, Free, Stop, false } } },
        EdgeCase { "ReleaseWithoutPress", false, { { Release, Free, Nothing, false } } },
        EdgeCase { "ReleaseWhileStopPending", false,
            { { Press, Free, Start, true }, { Release, Pending, Nothing, false }, { Release, Free, Nothing, false } } },
        EdgeCase { "PressWhileStopPendingChangesNothing", false,
            { { Press, Pending, Nothing, false }, { Press, Free, Start, true } } },
        EdgeCase { "PressWhileStopPendingKeepsTheHold", true, { { Press, Pending, Nothing, true }, { Release, Free, Stop, false } } },
        EdgeCase { "TwoHolds", false,
            { { Press, Free, Start, true }, { Release, Free, Stop, false }, { Press, Free, Start, true },
                { Release, Free, Stop, false } } }),
    [](auto const& info) { return info.param.name; });

TEST(ShortcutCoordinator, StartsUnpressedWithItsModeAndResets)
{
    ShortcutCoordinator coordinator(ShortcutMode::Toggle);
    EXPECT_EQ(coordinator.mode(), ShortcutMode::Toggle);
    EXPECT_FALSE(coordinator.pressed());
    ASSERT_EQ(coordinator.on_hold_edge(Press, Free), Start);
    coordinator.reset();
    EXPECT_FALSE(coordinator.pressed());
    // After a reset the release of the old hold issues nothing.
    EXPECT_EQ(coordinator.on_hold_edge(Release, Free), Nothing);
}

}

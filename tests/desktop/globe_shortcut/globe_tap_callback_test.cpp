/*
 * Checks the decision made for one keyboard event: what to answer the system and whether a Globe
 * press or release results. The function's only memory is the held flag passed in by the caller,
 * which it reads and updates. A table covers single events from either state, and a sequence then
 * shows that the flag carries correctly from one event to the next.
 */
#include "desktop/globe_shortcut/globe_tap_callback.h"

#include <gtest/gtest.h>

#include <vector>

// A namespace of its own: the test files of a target share unity batches,
// and another's file-scope names must not meet these.
namespace desktop::globe_tap_callback_test {
namespace {

using core::ShortcutEdge;
using ReplyKind = platform::GlobeTapReply::Kind;

constexpr std::uint64_t kFnFlag = 0x800000;
constexpr std::uint64_t kShift = 0x20000; // any flag besides the Fn one
constexpr std::int64_t kGlobeKeyCode = 63;
constexpr std::int64_t kRightArrow = 124;

constexpr platform::GlobeTapReply kPass { .kind = ReplyKind::Pass };
constexpr platform::GlobeTapReply kSwallow { .kind = ReplyKind::Swallow };
// Flags are part of the reply, so with_flags(0) is not equal to kPass: the first says that the
// flags were rewritten to nothing, the second that the event was left alone.
constexpr platform::GlobeTapReply with_flags(std::uint64_t flags) { return { .kind = ReplyKind::PassWithFlags, .flags = flags }; }

// The held flag appears before and after, since a wrong update would show only at the following
// event.
struct Row {
    char const* name;
    bool held_before;
    platform::GlobeTapEvent event;
    GlobeTapDecision decision;
    bool held_after;
};

// An edge is due only when the held state changes, whichever event type brings the news. Where Fn
// is stripped the other flags must survive: 0x800000 | 0x20000 goes in as 0x820000 and comes out
// as 0x20000.
TEST(GlobeTapCallback, EveryKindOfEventInEitherHeldState)
{
    for (auto const& row : std::initializer_list<Row> {
             { "Globe down: press, swallowed", false, { 10, kGlobeKeyCode, kFnFlag }, { kSwallow, ShortcutEdge::Press }, true },
             { "Globe down repeated while held: swallowed, no edge", true, { 10, kGlobeKeyCode, kFnFlag }, { kSwallow, std::nullopt }, true },
             { "Globe up: release, passed without Fn", true, { 11, kGlobeKeyCode, kFnFlag | kShift }, { with_flags(kShift), ShortcutEdge::Release }, false },
             { "Globe up without Fn flag: passed unchanged", true, { 11, kGlobeKeyCode, kShift }, { kPass, ShortcutEdge::Release }, false },
             { "Globe up when not held: no edge", false, { 11, kGlobeKeyCode, 0 }, { kPass, std::nullopt }, false },
             { "flags changed, Fn set: press, swallowed", false, { 12, kGlobeKeyCode, kFnFlag }, { kSwallow, ShortcutEdge::Press }, true },
             { "flags changed, Fn set while held: swallowed, no edge", true, { 12, kGlobeKeyCode, kFnFlag }, { kSwallow, std::nullopt }, true },
             { "flags changed, Fn cleared: release, passed", true, { 12, kGlobeKeyCode, kShift }, { kPass, ShortcutEdge::Release }, false },
             { "flags changed, Fn cleared when not held: passed, no edge", false, { 12, kGlobeKeyCode, 0 }, { kPass, std::nullopt }, false },
             { "another event type of the Globe key: passed, held kept", true, { 14, kGlobeKeyCode, kFnFlag }, { kPass, std::nullopt }, true },
             { "another key with Fn: Fn cleared, held kept", true, { 10, kRightArrow, kFnFlag | kShift }, { with_flags(kShift), std::nullopt }, true },
             { "another key's flags change with Fn: Fn cleared", false, { 12, 56, kFnFlag }, { with_flags(0), std::nullopt }, false },
             { "another key without Fn: passed unchanged", false, { 11, kRightArrow, kShift }, { kPass, std::nullopt }, false },
         }) {
        // A fresh flag for each row keeps the rows independent of their order.
        std::atomic<bool> held { row.held_before };
        EXPECT_EQ(globe_tap_callback(row.event, held), row.decision) << row.name;
        EXPECT_EQ(held.load(), row.held_after) << row.name;
    }
}

// Globe held with an arrow key pressed in between, as a user does for
// Fn+arrow: one press, one release, and the arrow reaches the application
// without the Fn flag.
TEST(GlobeTapCallback, AHeldKeyWithAnArrowGivesOnePressAndOneRelease)
{
    // One flag runs through the whole sequence. The first flags change sets it and gives the
    // press, so the later Globe downs are swallowed without an edge. The flags change without Fn
    // clears it and gives the release, so the key-up after it finds nothing held and is merely
    // passed.
    std::atomic<bool> held { false };
    std::vector<platform::GlobeTapEvent> const events {
        { 12, kGlobeKeyCode, kFnFlag }, { 10, kGlobeKeyCode, kFnFlag }, { 10, kGlobeKeyCode, kFnFlag }, { 10, kRightArrow, kFnFlag }, { 11, kRightArrow, kFnFlag }, { 10, kGlobeKeyCode, kFnFlag }, { 12, kGlobeKeyCode, 0 }, { 11, kGlobeKeyCode, 0 },
    };
    std::vector<ShortcutEdge> edges;
    std::vector<platform::GlobeTapReply> replies;
    for (auto const& event : events) {
        auto decision = globe_tap_callback(event, held);
        replies.push_back(decision.reply);
        // Most events here give no edge, so edges are collected apart from the replies, which come
        // one per event.
        if (decision.edge)
            edges.push_back(*decision.edge);
    }
    EXPECT_EQ(edges, (std::vector { ShortcutEdge::Press, ShortcutEdge::Release }));
    // The two arrow events are the pair of with_flags(0) in the middle: Fn was their only flag.
    // The Globe down that follows is still swallowed, so the arrow did not end the hold.
    EXPECT_EQ(replies, (std::vector { kSwallow, kSwallow, kSwallow, with_flags(0), with_flags(0), kSwallow, kPass, kPass }));
}

}
}

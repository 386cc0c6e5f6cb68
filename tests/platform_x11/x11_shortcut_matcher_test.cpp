// Google Test first: Xlib's macros (None, Bool, Status) would break its templates.
#include <gtest/gtest.h>

#include "platform/linux/x11_shortcut_matcher.h"

#include <optional>
#include <string>
#include <vector>

namespace platform {
namespace {

constexpr ::KeyCode kSpace = 65;
constexpr ::KeyCode kEscape = 9;
// The matcher gets the Num Lock bit as a constructor argument, so the tests decide which modifier
// plays it; the removal and sequence tests use Mod2.
constexpr unsigned kNumLock = Mod2Mask;
constexpr unsigned kControlShift = ControlMask | ShiftMask;

// Chord 1 is Control+Shift+Space, chord 2 Control+Space, chord 3 Escape.
X11ShortcutMatcher make_matcher()
{
    X11ShortcutMatcher matcher(kNumLock);
    matcher.add(1, kSpace, kControlShift);
    matcher.add(2, kSpace, ControlMask);
    // A mask of 0 asks for no modifier at all, not for any modifier: Escape with Shift has to give
    // nothing.
    matcher.add(3, kEscape, 0);
    return matcher;
}

enum class Kind {
    Press,
    Release,
};

// One key event fed to the matcher and the edge it must give back, with an empty `expected`
// meaning no edge.
struct Step {
    Kind kind;
    ::KeyCode keycode;
    // Used for presses only, since `key_release` takes just the keycode.
    unsigned state;
    std::optional<X11MatchedEdge> expected;
};

struct SequenceCase {
    std::string name;
    std::vector<Step> steps;
};

X11MatchedEdge pressed(X11GrabId id) { return { id, ShortcutState::Pressed }; }
X11MatchedEdge released(X11GrabId id) { return { id, ShortcutState::Released }; }

class MatcherSequence : public ::testing::TestWithParam<SequenceCase> { };

// One matcher lives through all steps of a case, so each step depends on the holds left by the
// ones before it.
TEST_P(MatcherSequence, GivesOnePressAndOneReleasePerHold)
{
    auto matcher = make_matcher();
    int index = 0;
    for (auto const& step : GetParam().steps) {
        // A release is matched by keycode alone. That is how Space let go with state 0 can still
        // end the hold of chord 1, which was pressed with Control+Shift.
        auto edge = step.kind == Kind::Press ? matcher.key_press(step.keycode, step.state) : matcher.key_release(step.keycode);
        // Must stop the test on a mismatch: below, `step.expected` is dereferenced whenever `edge`
        // has a value.
        ASSERT_EQ(edge.has_value(), step.expected.has_value()) << "step " << index;
        if (edge) {
            EXPECT_EQ(edge->id, step.expected->id) << "step " << index;
            EXPECT_EQ(edge->state, step.expected->state) << "step " << index;
        }
        ++index;
    }
}

// The lambda at the end turns each case's name into part of the test name, so names must be unique
// and made of characters Google Test accepts there. In the case for other modifiers,
// Control+Shift+Mod1+Space contains all of chord 1 but has one bit too many, and the closing
// release gives nothing because no press began a hold.
INSTANTIATE_TEST_SUITE_P(Holds, MatcherSequence, ::testing::Values(
    SequenceCase { "PressThenRelease", {
        { Kind::Press, kSpace, kControlShift, pressed(1) },
        { Kind::Release, kSpace, kControlShift, released(1) } } },
    SequenceCase { "AutoRepeatedPressesGiveNothing", {
        { Kind::Press, kSpace, kControlShift, pressed(1) },
        { Kind::Press, kSpace, kControlShift, std::nullopt },
        { Kind::Press, kSpace, kControlShift, std::nullopt },
        { Kind::Release, kSpace, kControlShift, released(1) } } },
    SequenceCase { "ModifiersLetGoFirst", {
        { Kind::Press, kSpace, kControlShift, pressed(1) },
        { Kind::Release, kSpace, 0, released(1) } } },
    SequenceCase { "LocksAreIgnored", {
        { Kind::Press, kSpace, kControlShift | LockMask | kNumLock, pressed(1) },
        { Kind::Release, kSpace, 0, released(1) },
        { Kind::Press, kEscape, LockMask, pressed(3) },
        { Kind::Release, kEscape, LockMask, released(3) } } },
    SequenceCase { "ModifiersTellChordsApart", {
        { Kind::Press, kSpace, ControlMask, pressed(2) },
        { Kind::Release, kSpace, ControlMask, released(2) },
        { Kind::Press, kSpace, kControlShift, pressed(1) },
        { Kind::Release, kSpace, kControlShift, released(1) } } },
    SequenceCase { "OtherModifiersOrKeysAreNotTheChord", {
        { Kind::Press, kSpace, kControlShift | Mod1Mask, std::nullopt },
        { Kind::Press, kSpace, ShiftMask, std::nullopt },
        { Kind::Press, kEscape, ShiftMask, std::nullopt },
        { Kind::Press, 38, kControlShift, std::nullopt },
        { Kind::Release, kSpace, kControlShift, std::nullopt } } },
    SequenceCase { "ReleaseWithoutPressGivesNothing", {
        { Kind::Release, kSpace, kControlShift, std::nullopt },
        { Kind::Release, kEscape, 0, std::nullopt } } },
    SequenceCase { "TwoChordsHeldAtOnce", {
        { Kind::Press, kSpace, kControlShift, pressed(1) },
        { Kind::Press, kEscape, 0, pressed(3) },
        { Kind::Release, kSpace, 0, released(1) },
        { Kind::Release, kEscape, 0, released(3) } } }),
    [](auto const& info) { return info.param.name; });

// The chord is removed while it is held, so its later release must stay silent too, and not only
// new presses.
TEST(MatcherRemoval, ForgetsTheChordAndItsHold)
{
    auto matcher = make_matcher();
    ASSERT_TRUE(matcher.key_press(kSpace, kControlShift));
    matcher.remove(1);
    EXPECT_FALSE(matcher.key_release(kSpace));
    EXPECT_FALSE(matcher.key_press(kSpace, kControlShift));
    // The other chord on the same key is untouched.
    auto edge = matcher.key_press(kSpace, ControlMask);
    ASSERT_TRUE(edge);
    EXPECT_EQ(edge->id, 2u);
}

// With a Num Lock mask of 0, Control+Mod2 differs from Control and must not match, while the Caps
// Lock bit is still ignored.
TEST(MatcherNumLock, BitIsAModifierWhereNumLockIsNot)
{
    // On a keyboard without Num Lock, Mod2 may be a real modifier.
    X11ShortcutMatcher matcher(0);
    matcher.add(1, kSpace, ControlMask);
    EXPECT_FALSE(matcher.key_press(kSpace, ControlMask | Mod2Mask));
    EXPECT_TRUE(matcher.key_press(kSpace, ControlMask | LockMask));
}

}
}

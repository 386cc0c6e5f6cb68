#include "platform/fake/fake_accessibility.h"
#include "platform/fake/fake_clipboard.h"
#include "platform/fake/fake_global_shortcuts.h"
#include "platform/fake/fake_workspace.h"

#include <gtest/gtest.h>

#include <vector>

namespace platform {
namespace {

// Success becomes an empty string, so a comparison with an expected error text also fails when the
// call unexpectedly succeeds.
std::string error_text(core::ErrorOr<void> const& result)
{
    return result ? std::string() : result.error().text();
}

TEST(FakeGlobalShortcuts, AnswersWithTheTextsOfTheRealService)
{
    FakeGlobalShortcuts shortcuts;
    shortcuts.hold_by_other_client_for_testing("Control+Alt+KeyK");

    EXPECT_EQ(error_text(shortcuts.register_shortcut("Shift+Foo", {})), "未知的键名“Foo”");
    EXPECT_EQ(error_text(shortcuts.register_shortcut("Control+Alt+KeyK", {})), kShortcutHeldByOtherClientText);
    ASSERT_TRUE(shortcuts.register_shortcut("CommandOrControl+Shift+Space", [](ShortcutEvent) { }));
    // Command is Control here, so this is the same chord.
    EXPECT_EQ(error_text(shortcuts.register_shortcut("control+shift+space", {})), kShortcutAlreadyRegisteredText);
    EXPECT_TRUE(shortcuts.is_registered("Command+Shift+Space"));
    EXPECT_FALSE(shortcuts.is_registered("not an accelerator"));
    EXPECT_EQ(error_text(shortcuts.unregister_shortcut("Escape")), kShortcutNotRegisteredText);

    // The failure is set under another spelling of the chord and is used up by one call: the first
    // unregister answers "busy" and leaves the shortcut registered, the second removes it.
    shortcuts.fail_next_unregister_for_testing("Control+Shift+Space", "busy");
    EXPECT_EQ(error_text(shortcuts.unregister_shortcut("CommandOrControl+Shift+Space")), "busy");
    EXPECT_TRUE(shortcuts.unregister_shortcut("CommandOrControl+Shift+Space"));
    EXPECT_FALSE(shortcuts.is_registered("CommandOrControl+Shift+Space"));

    using Kind = FakeGlobalShortcuts::CallKind;
    auto calls = shortcuts.calls_for_testing();
    // Four registrations, three unregistrations and three `is_registered` questions make ten.
    // Refused calls count, the `_for_testing` calls do not, and each entry keeps the accelerator
    // as the caller spelled it.
    ASSERT_EQ(calls.size(), 10u);
    EXPECT_EQ(calls[0], (FakeGlobalShortcuts::Call { Kind::Register, "Shift+Foo" }));
    EXPECT_EQ(calls[4], (FakeGlobalShortcuts::Call { Kind::IsRegistered, "Command+Shift+Space" }));
}

TEST(FakeGlobalShortcuts, DeliversEdgesToHandlersThatMayCallItAgain)
{
    FakeGlobalShortcuts shortcuts;
    std::vector<ShortcutState> seen;
    ASSERT_TRUE(shortcuts.register_shortcut("Escape", [&](ShortcutEvent event) {
        seen.push_back(event.state);
        if (event.state == ShortcutState::Pressed) {
            // Runs while `press_for_testing` is still delivering the edge. The chord is gone
            // afterwards, so the release below finds no handler and answers false.
            EXPECT_TRUE(shortcuts.unregister_shortcut("Escape"));
        }
    }));

    EXPECT_TRUE(shortcuts.press_for_testing("escape"));
    EXPECT_FALSE(shortcuts.release_for_testing("Escape"));
    EXPECT_EQ(seen, std::vector { ShortcutState::Pressed });
    EXPECT_TRUE(shortcuts.registered_for_testing().empty());
}

TEST(FakeClipboard, HeldWritesCompleteLaterAndFailuresKeepTheOldText)
{
    FakeClipboard clipboard;
    // `try_recv` does not wait, so this passes only if an unheld write has answered by the time
    // the call returns.
    ASSERT_TRUE(write_text_reply(clipboard, " first").try_recv().value());
    EXPECT_EQ(clipboard.text_for_testing(), " first");

    clipboard.hold_writes_for_testing();
    auto reply = write_text_reply(clipboard, "second");
    EXPECT_EQ(reply.try_recv().error(), core::RecvError::Empty);
    clipboard.release_held_writes_for_testing();
    EXPECT_TRUE(reply.try_recv().value());
    EXPECT_EQ(clipboard.text_for_testing(), "second");

    clipboard.fail_writes_for_testing("no clipboard");
    // The outer `value()` says that a reply came; the write's own failure is inside it.
    auto failed = write_text_reply(clipboard, "third").try_recv().value();
    EXPECT_EQ(error_text(failed), "no clipboard");
    EXPECT_EQ(clipboard.text_for_testing(), "second");
    // Attempts are recorded whether or not they succeed, so "third" is listed although the text
    // stayed "second".
    EXPECT_EQ(clipboard.writes_for_testing(), (std::vector<std::string> { " first", "second", "third" }));
}

TEST(FakeWorkspace, AcceptedActivationBringsTheApplicationToTheFront)
{
    FakeWorkspace workspace;
    workspace.launch_for_testing({ 41, 7 });
    workspace.launch_for_testing({ 42, 8 });
    workspace.set_frontmost_for_testing(41);
    EXPECT_EQ(workspace.frontmost_application(), (RunningApplication { 41, 7 }));

    EXPECT_EQ(workspace.activate({ 42, 8 }), Activation::Accepted);
    EXPECT_EQ(workspace.frontmost_application(), (RunningApplication { 42, 8 }));

    workspace.quit_for_testing(42);
    EXPECT_FALSE(workspace.running_application(42));
    // Application 41 still runs, but quitting the front one does not promote it.
    EXPECT_FALSE(workspace.frontmost_application());
    EXPECT_EQ(workspace.activate({ 42, 8 }), Activation::Refused);

    workspace.refuse_activations_for_testing();
    // 41 was never quit, so this refusal comes from the switch and not from a missing process.
    EXPECT_EQ(workspace.activate({ 41, 7 }), Activation::Refused);
    EXPECT_EQ(workspace.activations_for_testing().size(), 3u);
}

TEST(FakeAccessibility, AnswersTheSetTrustAndRecordsPrompts)
{
    FakeAccessibility accessibility;
    EXPECT_TRUE(accessibility.is_trusted(AccessibilityPrompt::No));
    accessibility.set_trust_for_testing(FakeAccessibility::Trust::NotTrusted);
    EXPECT_FALSE(accessibility.is_trusted(AccessibilityPrompt::Yes));
    // Both questions are kept in order, including the one answered before the trust was changed.
    EXPECT_EQ(accessibility.questions_for_testing(), (std::vector { AccessibilityPrompt::No, AccessibilityPrompt::Yes }));
}

}
}

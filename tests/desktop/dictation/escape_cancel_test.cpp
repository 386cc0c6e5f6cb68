/*
 * Checks the Escape shortcut that cancels a dictation, from the combinations it covers to the
 * errors it reports. Two pure functions come first: one reads the modifiers out of a binding, the
 * other turns them into the accelerators to grab. The remaining tests enable and disable the
 * shortcut against a fake shortcut service and read back its call log and its set of registered
 * accelerators.
 */
#include "desktop/dictation/escape_cancel.h"
#include "desktop/shortcuts/escape_shortcut.h"
#include "support/app_fixture.h"

#include <gtest/gtest.h>

namespace desktop {
namespace {

using Call = platform::FakeGlobalShortcuts::Call;
using Kind = platform::FakeGlobalShortcuts::CallKind;

// The user may still hold the binding's modifiers when pressing Escape, so each subset of them
// needs its own accelerator. The vectors are compared in order: Escape alone, then single
// modifiers, pairs and larger sets.
TEST(EscapeCancel, EscapeGoesWithEveryCombinationOfTheBindingsModifiers)
{
    using platform::Modifier;
    struct Case {
        platform::ModifierSet modifiers;
        std::vector<std::string> accelerators;
    };
    for (auto const& c : std::initializer_list<Case> {
             { {}, { "Escape" } },
             { { Modifier::Alt }, { "Escape", "Alt+Escape" } },
             { { Modifier::Control, Modifier::Shift }, { "Escape", "Control+Escape", "Shift+Escape", "Control+Shift+Escape" } },
             { { Modifier::Super, Modifier::Control, Modifier::Alt },
                 { "Escape", "Super+Escape", "Control+Escape", "Alt+Escape", "Super+Control+Escape", "Super+Alt+Escape", "Control+Alt+Escape", "Super+Control+Alt+Escape" } },
         }) {
        EXPECT_EQ(escape_accelerators(c.modifiers), c.accelerators);
    }
    // Each modifier is either in or out, so four of them give 2 x 2 x 2 x 2 = 16 combinations, the
    // bare Escape included.
    EXPECT_EQ(escape_accelerators({ Modifier::Super, Modifier::Control, Modifier::Alt, Modifier::Shift }).size(), 16u);
    // The modifiers as the keyboard holds them: "CommandOrControl" is Control here.
    EXPECT_EQ(binding_modifiers("CommandOrControl+Shift+Space"), (platform::ModifierSet { Modifier::Control, Modifier::Shift }));
    EXPECT_EQ(binding_modifiers("Super+KeyD"), (platform::ModifierSet { Modifier::Super }));
    // A binding without modifiers gives the empty set, for which the first row above expects
    // Escape alone.
    EXPECT_EQ(binding_modifiers("Globe"), platform::ModifierSet {});
}

TEST(EscapeCancel, EnablingTwiceRegistersOnceAndDisablingTwiceUnregistersOnce)
{
    app_test::AppFixture f;
    f.start();
    std::vector<std::string> const all { "Escape", "Control+Escape", "Shift+Escape", "Control+Shift+Escape" };
    EXPECT_TRUE(enable_escape_cancel_shortcut(f.shell));
    EXPECT_TRUE(enable_escape_cancel_shortcut(f.shell));
    EXPECT_EQ(f.shortcuts->registered_for_testing(), all) << "alone and with the default binding's Control and Shift";
    disable_escape_cancel_shortcut(f.shell);
    disable_escape_cancel_shortcut(f.shell);
    // The final registered set would look the same if a repeated call had reached the service
    // again, so the call log is counted as well.
    auto const calls = f.shortcuts->calls_for_testing();
    for (auto const& accelerator : all) {
        EXPECT_EQ(std::ranges::count(calls, Call { Kind::Register, accelerator }), 1) << accelerator;
        EXPECT_EQ(std::ranges::count(calls, Call { Kind::Unregister, accelerator }), 1) << accelerator;
    }
    EXPECT_TRUE(f.shortcuts->registered_for_testing().empty());
}

TEST(EscapeCancel, TheStoredBindingsModifiersAreTheOnesGrabbedAndACombinationHeldElsewhereIsLeftOut)
{
    app_test::AppFixture f;
    // Alt replaces the default Control and Shift, so the wanted set is Escape and Alt+Escape. With
    // Alt+Escape held by another client, just Escape remains.
    f.write_settings(Settings { .shortcutBinding = "Alt+KeyK" });
    f.start();
    f.shortcuts->hold_by_other_client_for_testing("Alt+Escape");
    EXPECT_TRUE(enable_escape_cancel_shortcut(f.shell)) << "Escape alone still cancels";
    EXPECT_EQ(f.shortcuts->registered_for_testing(), (std::vector<std::string> { "Escape" }));
    disable_escape_cancel_shortcut(f.shell);
    EXPECT_TRUE(f.shortcuts->registered_for_testing().empty());
}

TEST(EscapeCancel, ARefusedRegistrationIsReportedAndEdgesReachTheCancel)
{
    app_test::AppFixture f;
    f.start();
    // Escape alone is the one combination that may not be missing: losing it fails the whole
    // enabling, while losing Alt+Escape in the test above did not.
    f.shortcuts->hold_by_other_client_for_testing("Escape");
    auto refused = enable_escape_cancel_shortcut(f.shell);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "无法启用 Esc 取消：这个组合键已被其他程序占用");

    // A second fixture is needed because Escape stays held by the other client in the first.
    app_test::AppFixture g;
    g.start();
    ASSERT_TRUE(enable_escape_cancel_shortcut(g.shell));
    // The cancel of this build answers that it is not there yet; the
    // handler only has to reach it without failing.
    EXPECT_TRUE(g.shortcuts->press_for_testing("Escape"));
    EXPECT_TRUE(g.shortcuts->release_for_testing("Escape"));
}

TEST(EscapeCancel, WithoutAServiceTheStoppedTextIsReported)
{
    test_support::ScratchDirectory scratch;
    // This shell is built from paths alone, without the fixture's start, and enabling must then
    // return an error.
    platform::FakeShell shell({ .paths = app_test::paths_in(scratch.path()) });
    auto refused = enable_escape_cancel_shortcut(shell);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "无法启用 Esc 取消：全局快捷键服务已停止");
    // Disabling after a refused enabling must be harmless, as callers need not remember whether it
    // succeeded.
    disable_escape_cancel_shortcut(shell);
}

}
}

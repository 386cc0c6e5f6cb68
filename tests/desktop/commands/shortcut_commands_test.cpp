/*
 * Checks the commands behind the Globe key, on fakes that record what was asked of them: retrying
 * the stored binding, and opening the system's keyboard settings. The retry reads the binding from
 * the repository, starts the monitor and then updates the Host, so the tests separate failures
 * before the key is touched from one that comes after. Settings are written before the state is
 * started, and the fakes are set up before each retry.
 */
#include "desktop/commands/shortcut_commands.h"
#include "support/app_fixture.h"

#include <gtest/gtest.h>

namespace desktop {
namespace {

TEST(RetryGlobeShortcut, RefusalsBeforeAnythingIsApplied)
{
    struct Case {
        char const* name;
        // Takes the fixture as an argument, so the state belongs to the same shell and fakes that
        // are checked afterwards.
        std::function<std::shared_ptr<AppState>(app_test::AppFixture&)> start;
        char const* text;
    };
    for (auto const& c : std::initializer_list<Case> {
             { "poisoned repository", [](app_test::AppFixture& f) { auto s = f.start(); s->repository_state.poison_for_testing(); return s; }, "无法读取地球键设置。" },
             { "no repository", [](app_test::AppFixture& f) { return f.start_with(RefinementPipeline {}, "损坏"); }, "本地设置不可用。" },
             { "not the Globe key", [](app_test::AppFixture& f) { return f.start(); }, "请先在设置中选择“🌐 地球键”并保存。" },
         }) {
        app_test::AppFixture f;
        auto state = c.start(f);
        auto result = retry_globe_shortcut(f.shell, *state);
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error(), c.text) << c.name;
        // The refusal must come before an event tap is requested; a tap created and dropped again
        // would also show up in this count.
        EXPECT_EQ(f.globe_tap->creates_for_testing(), 0) << c.name;
        EXPECT_TRUE(f.statuses().empty()) << c.name;
    }
}

TEST(RetryGlobeShortcut, AppliesTheStoredGlobeBindingWithThePromptAndShowsTheOutcome)
{
    app_test::AppFixture f;
    f.write_settings({ .shortcutBinding = "Globe", .shortcutMode = core::ShortcutMode::Hold });
    auto state = f.start();
    // Stays at NotTrusted for both attempts. Only the tap's answer changes in between, so it is
    // the tap that decides whether the key counts as taken over.
    f.accessibility->set_trust_for_testing(platform::FakeAccessibility::Trust::NotTrusted);
    f.globe_tap->set_create_for_testing(platform::FakeGlobeTap::Create::Refused);

    auto refused = retry_globe_shortcut(f.shell, *state);
    // Not getting the key is an outcome, not an error: the reply is a full snapshot that says so,
    // and it is sent as a status too.
    ASSERT_TRUE(refused) << refused.error();
    EXPECT_FALSE(refused->shortcutRegistered);
    EXPECT_TRUE(refused->shortcutMessage.starts_with("🌐 地球键尚未接管（macOS 没有允许 Zorvane 接管地球键事件）"));
    EXPECT_EQ(refused->message, refused->shortcutMessage);
    EXPECT_EQ(f.accessibility_panes_opened(), 1);

    f.globe_tap->set_create_for_testing(platform::FakeGlobeTap::Create::Session);
    auto taken = retry_globe_shortcut(f.shell, *state);
    ASSERT_TRUE(taken);
    EXPECT_TRUE(taken->shortcutRegistered);
    EXPECT_EQ(taken->shortcutLabel, "🌐");
    EXPECT_EQ(taken->shortcutMessage, "🌐 地球键已由 Zorvane 接管：按住开始说话，松开后停止并识别。Zorvane 运行时会阻止 macOS 同时执行切换输入法等单按操作。");
    EXPECT_EQ(f.globe_tap->live_sessions_for_testing(), 1);

    auto statuses = f.statuses();
    // One status for each attempt, the refused one included. The second must carry the same text
    // as the reply.
    ASSERT_EQ(statuses.size(), 2U);
    EXPECT_EQ(statuses[1]["shortcutMessage"], taken->shortcutMessage);
    EXPECT_EQ(statuses[1]["message"], taken->shortcutMessage);
}

TEST(RetryGlobeShortcut, TheBindingsErrorAndAPoisonedHostAreAnswered)
{
    app_test::AppFixture f;
    f.write_settings({ .shortcutBinding = "Globe" });
    auto state = f.start();
    state->globe_monitor.poison_for_testing();
    EXPECT_EQ(retry_globe_shortcut(f.shell, *state).error(), "无法读取地球键监听状态。");

    // A second application, because the monitor's lock in the first one stays poisoned.
    app_test::AppFixture g;
    g.write_settings({ .shortcutBinding = "Globe" });
    auto other = g.start();
    other->host.poison_for_testing();
    EXPECT_EQ(retry_globe_shortcut(g.shell, *other).error(), "无法更新地球键状态。");
    // The error does not undo the work: the Host is locked after the monitor has started, so the
    // key stays taken over although the command answers a failure.
    EXPECT_EQ(g.globe_tap->live_sessions_for_testing(), 1) << "the monitor was started before the Host was needed";
}

TEST(OpenKeyboardSettings, AsksForTheKeyboardPaneAndWordsItsFailure)
{
    app_test::AppFixture f;
    EXPECT_TRUE(open_keyboard_settings(f.shell));
    EXPECT_EQ(f.system_settings->opened_for_testing(), (std::vector<std::string> { "x-apple.systempreferences:com.apple.Keyboard-Settings.extension" }));

    // The cause is appended to the fixed text, so it reaches the user.
    f.system_settings->fail_for_testing("pane missing");
    EXPECT_EQ(open_keyboard_settings(f.shell).error(), "无法打开 macOS 键盘设置：pane missing");
}

// A shell that was handed none of the Globe-key services behaves as a
// system without them: no remapping is found, no monitor starts, no pane
// opens.
TEST(GlobeWithoutServices, TheKeyIsNotTakenOverAndNoPaneOpens)
{
    test_support::ScratchDirectory scratch;
    // Only the paths are given; all other services are left out. The state is composed and
    // registered by hand, since no fixture does it here.
    platform::FakeShell shell({ .paths = app_test::paths_in(scratch.path()) });
    auto state = compose_app_state(shell, app_test::quiet_launch());
    shell.managed_state().manage(state);
    auto status = apply_shortcut_binding(shell, *state, "Globe", PromptAccessibility::Yes);
    // Without the services the binding still answers a status, with `registered` false, while
    // opening the pane is an error.
    ASSERT_TRUE(status);
    EXPECT_FALSE(status->registered);
    EXPECT_EQ(status->message, "🌐 地球键尚未接管（macOS 没有允许 Zorvane 接管地球键事件）。请在 macOS 的“隐私与安全性”中允许 Zorvane 的辅助功能，然后点击“授权并重试”；若系统另外询问输入监控，也请允许。启用前系统仍会按“更改输入法”处理它。");
    EXPECT_EQ(open_keyboard_settings(shell).error(), "无法打开 macOS 键盘设置：此系统没有 macOS 系统设置");
}

}
}

/*
 * Runs setup_app on a fake shell and reads the outcome from two places: the steps that the
 * injected functions record, and the status events that the shell collected. The order under test
 * is state first, then the shortcut executor, the shortcut binding, the first status and last the
 * model load. Failures in the shortcut steps do not stop start-up; they end up as text in that one
 * status. The last test leaves the steps at their defaults.
 */
#include "desktop/startup/setup_app.h"
#include "desktop/records/result.h"
#include "desktop/status/emit_status.h"
#include "support/app_state_support.h"

#include <algorithm>
#include <fmt/format.h>
#include <gtest/gtest.h>

namespace desktop {
namespace {

using platform::FakeShellOptions;
using platform::MainThreadIs;

// Filled in by the step functions while setup_app runs and read by the tests afterwards.
struct Recorded {
    std::vector<std::string> steps;
    bool state_managed_when_executor_started { false };
};

// The steps keep a reference to recorded, so it has to outlive the options and the setup_app call.
// The two given functions are copied into the steps and decide what the executor and the binding
// report.
SetupOptions recording_options(Recorded& recorded, std::function<Result<void>()> executor,
    std::function<Result<ShortcutRegistrationStatus>()> binding)
{
    return {
        .launch = shell_test::launch_with(),
        .steps = {
            .start_shortcut_executor = [&recorded, executor](platform::Shell& app) {
                recorded.steps.push_back("executor");
                // The lookup gives null until an AppState has been handed to the shell, so this
                // notes whether that happened before the executor started.
                recorded.state_managed_when_executor_started = app.managed_state().get<AppState>() != nullptr;
                return executor();
            },
            .apply_shortcut_binding = [&recorded, binding](platform::Shell&, AppState&, std::string_view b, PromptAccessibility prompt) {
                recorded.steps.push_back(fmt::format("apply {} {}", b, prompt == PromptAccessibility::Yes ? "prompt" : "no prompt"));
                return binding();
            },
            .start_automatic_model_load = [&recorded](platform::Shell& app, AppState&) {
                // The number of events emitted so far goes into the text, so "after 1 status"
                // proves that the status went out before the load began. The cast holds because
                // these tests pass a FakeShell.
                recorded.steps.push_back(fmt::format("model load after {} status", static_cast<platform::FakeShell&>(app).emitted_events().size()));
            },
        },
    };
}

TEST(SetupApp, StepsInOrderAndTheFirstStatus)
{
    shell_test::Fixture f;
    // The overlay has to exist before setup_app runs, or there would be no window to record
    // operations on.
    auto& overlay = f.shell.add_window_for_testing("overlay");
    // One monitor with a scale factor of 1.0 and a work area as large as the screen, so the
    // position expected below needs no conversion between physical and logical units.
    f.shell.screen().set_monitors_for_testing({ { .name = "m", .geometry = { { 0, 0 }, { 1920, 1080 } }, .work_area = { { 0, 0 }, { 1920, 1080 } }, .scale_factor = 1.0 } }, 0);
    Recorded recorded;
    setup_app(f.shell, recording_options(recorded, [] { return Result<void> {}; }, [] { return ShortcutRegistrationStatus { .message = "own text", .registered = true }; }));

    EXPECT_TRUE(recorded.state_managed_when_executor_started);
    EXPECT_EQ(recorded.steps, (std::vector<std::string> { "executor", "apply CommandOrControl+Shift+Space no prompt", "model load after 1 status" }));
    // Made click-through and placed for the card, neither sized nor shown
    // before the first status decided it stays hidden.
    auto const operations = overlay.operations();
    // Guards the two index accesses; further operations after them are allowed.
    ASSERT_GE(operations.size(), 2U);
    EXPECT_EQ(operations[0], platform::WindowOperation(platform::WindowSetIgnoreCursorEvents { platform::IgnoreCursorEvents::Yes }));
    // On the 1920 by 1080 monitor, x 745 lies 215 left of the centre at 960, and y 922 lies 158
    // above the bottom edge.
    EXPECT_EQ(operations[1], platform::WindowOperation(platform::WindowSetPosition { { 745, 922 } }));
    EXPECT_FALSE(overlay.visible());

    auto const events = f.shell.events_named(kStatusEvent);
    ASSERT_EQ(events.size(), 1U);
    EXPECT_TRUE(events[0].payload["shortcutRegistered"]);
    EXPECT_EQ(events[0].payload["shortcutMessage"], "⌘⇧Space 系统全局快捷键已启用：按一下开始说话，再按一下停止并识别。") << "the status's own text is dropped";
}

TEST(SetupApp, ShortcutOutcomesBecomeTheShortcutStatus)
{
    // applied is the number of times the binding step is expected to run.
    struct Case {
        char const* name;
        Result<void> executor;
        Result<ShortcutRegistrationStatus> binding;
        bool registered;
        char const* message;
        std::size_t applied;
    };
    // A failed executor means the binding is not tried, hence 0, and its reason is put in brackets
    // inside a longer sentence. A failed binding is wrapped in the same way but with another
    // sentence. A binding that succeeds without registering keeps its own message unchanged.
    for (auto const& c : std::initializer_list<Case> {
             { "no executor", std::unexpected("无法启动快捷键后台任务"), ShortcutRegistrationStatus {}, false, "快捷键后台任务不可用（无法启动快捷键后台任务）；仍可使用手动录音按钮。", 0 },
             { "binding fails", {}, std::unexpected("无法启用 ⌘⇧Space：占用"), false, "快捷键未启用（无法启用 ⌘⇧Space：占用）；仍可使用下方手动录音按钮。", 1 },
             { "not registered", {}, ShortcutRegistrationStatus { .message = "🌐 地球键尚未接管", .registered = false }, false, "🌐 地球键尚未接管", 1 },
         }) {
        shell_test::Fixture f;
        Recorded recorded;
        // The lambdas refer to c, which lives until the end of this pass and so outlasts the
        // setup_app call.
        setup_app(f.shell, recording_options(recorded, [&] { return c.executor; }, [&] { return c.binding; }));
        auto const events = f.shell.events_named(kStatusEvent);
        ASSERT_EQ(events.size(), 1U) << c.name;
        EXPECT_EQ(events[0].payload["shortcutRegistered"], c.registered) << c.name;
        EXPECT_EQ(events[0].payload["shortcutMessage"], c.message) << c.name;
        EXPECT_EQ(events[0].payload["shortcutLabel"], "⌘⇧Space") << c.name;
        // count_if returns a signed count, so the unsigned expectation is cast to avoid comparing
        // mixed signs.
        EXPECT_EQ(std::count_if(recorded.steps.begin(), recorded.steps.end(), [](auto const& s) { return s.starts_with("apply"); }), static_cast<long>(c.applied)) << c.name;
    }
}

TEST(SetupApp, TheProgramsOwnStepsRunHeadless)
{
    shell_test::Fixture f(FakeShellOptions { .main_thread = MainThreadIs::Nobody });
    // No steps are given, so the defaults run, here with a shell in which no thread counts as the
    // main one.
    setup_app(f.shell, { .launch = shell_test::launch_with() });
    auto const events = f.shell.events_named(kStatusEvent);
    ASSERT_EQ(events.size(), 1U);
    EXPECT_EQ(events[0].payload["shortcutLabel"], "⌘⇧Space");
    // The wording is left open because it depends on how the default shortcut steps turn out.
    EXPECT_TRUE(events[0].payload["shortcutMessage"].is_string());
    EXPECT_EQ(events[0].payload["sessionState"], "idle");
}

}
}

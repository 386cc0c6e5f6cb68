/*
 * Drives apply_shortcut_binding against fake services and checks four things that must agree: the
 * returned status, the chords the service holds, the recorded binding and the monitor slot. An
 * accelerator is recorded in registered_binding; the Globe key is a monitor in globe_monitor, with
 * the recorded binding empty. A switch sets up the new shortcut before it removes the old, so the
 * failure tests look for the old one still in place. The lock tests poison one lock at a chosen
 * step, before the apply or from a hook inside it, to reach the error text of that step.
 */
#include "desktop/records/result.h"
#include "desktop/shortcuts/shortcut_binding.h"
#include "support/app_fixture.h"

#include <gtest/gtest.h>

namespace desktop {
namespace {

using Call = platform::FakeGlobalShortcuts::Call;
using Kind = platform::FakeGlobalShortcuts::CallKind;

constexpr char const* kDefault = "CommandOrControl+Shift+Space";
constexpr char const* kOther = "Alt+KeyK";
// Toggle mode wording, which applies where a test stores no mode of its own; hold mode has other
// words.
constexpr char const* kRegisteredDefault = "⌘⇧Space 系统全局快捷键已启用：按一下开始说话，再按一下停止并识别。";
constexpr char const* kGlobeTakenOver = "🌐 地球键已由 Zorvane 接管：按一下开始说话，再按一下停止并识别。Zorvane 运行时会阻止 macOS 同时执行切换输入法等单按操作。";

// The first star takes the guard out of the lock result and the second reads through it, so this
// must not be called once the lock is poisoned. nullopt means that no accelerator is recorded, as
// while Globe is in use.
std::optional<std::string> registered_binding(AppState const& state)
{
    return **state.registered_binding.lock();
}

// Asks the optional inside the slot; the star has already unwrapped the lock result.
bool monitor_in_slot(AppState const& state)
{
    return (*state.globe_monitor.lock())->has_value();
}

class ShortcutBinding : public ::testing::Test {
protected:
    // Applies without prompting unless a test asks for it, so a test that leaves the prompt out
    // also covers the quiet path.
    Result<ShortcutRegistrationStatus> apply(std::string_view binding, PromptAccessibility prompt = PromptAccessibility::No)
    {
        return apply_shortcut_binding(f.shell, *state, binding, prompt);
    }

    app_test::AppFixture f;
    // Has to follow f, whose start() initializes it: members are built in this order and released
    // in reverse.
    std::shared_ptr<AppState> state = f.start();
};

TEST_F(ShortcutBinding, AnAcceleratorAppliedTwiceIsRegisteredOnce)
{
    for (int round = 0; round < 2; ++round) {
        auto status = apply(kDefault);
        ASSERT_TRUE(status) << status.error();
        EXPECT_EQ(*status, (ShortcutRegistrationStatus { .message = kRegisteredDefault, .registered = true }));
    }
    EXPECT_EQ(f.shortcuts->registered_for_testing(), (std::vector<std::string> { kDefault }));
    EXPECT_EQ(registered_binding(*state), kDefault);
    // The list of held chords would look the same after a removal and a second grab, so the
    // Register calls are counted as well.
    auto calls = f.shortcuts->calls_for_testing();
    EXPECT_EQ(std::ranges::count(calls, Kind::Register, &Call::kind), 1);
}

TEST_F(ShortcutBinding, TheRegisteredMessageFollowsTheStoredMode)
{
    // The mode is stored before start(), and the state of the test class is already started, so
    // this test brings a fixture of its own.
    app_test::AppFixture hold;
    hold.write_settings({ .shortcutMode = core::ShortcutMode::Hold });
    auto hold_state = hold.start();
    auto status = apply_shortcut_binding(hold.shell, *hold_state, kOther, PromptAccessibility::No);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->message, "⌥K 系统全局快捷键已启用：按住开始说话，松开后停止并识别。");
}

TEST_F(ShortcutBinding, SwitchingAcceleratorsRemovesTheOldOneAndItsEdgesReachTheHandler)
{
    ASSERT_TRUE(apply(kDefault));
    ASSERT_TRUE(apply(kOther));
    EXPECT_EQ(f.shortcuts->registered_for_testing(), (std::vector<std::string> { kOther }));
    EXPECT_EQ(registered_binding(*state), kOther);
    // The press returns false when no held chord matches it.
    EXPECT_FALSE(f.shortcuts->press_for_testing(kDefault));
    EXPECT_TRUE(f.shortcuts->press_for_testing(kOther)) << "the dictation handler is registered with the new chord";
}

TEST_F(ShortcutBinding, AnotherSpellingOfTheGrabbedChordKeepsTheGrabAndRecordsTheNewText)
{
    ASSERT_TRUE(apply(kDefault));
    // CommandOrControl and Control name the same chord to the service here, and the order of
    // modifiers does not count, so there is nothing to grab anew. Only the recorded text and the
    // message change: ⌃⇧Space is shown although the grab is still listed under the old spelling.
    auto respelled = apply("Shift+Control+Space");
    ASSERT_TRUE(respelled) << respelled.error();
    EXPECT_EQ(*respelled, (ShortcutRegistrationStatus { .message = "⌃⇧Space 系统全局快捷键已启用：按一下开始说话，再按一下停止并识别。", .registered = true }));
    EXPECT_EQ(registered_binding(*state), "Shift+Control+Space");
    EXPECT_EQ(f.shortcuts->registered_for_testing(), (std::vector<std::string> { kDefault })) << "the grab stays";
    EXPECT_TRUE(f.shortcuts->press_for_testing("Control+Shift+Space"));
}

TEST_F(ShortcutBinding, TheServiceRefusingEitherStepLeavesTheOldBindingInPlace)
{
    ASSERT_TRUE(apply(kDefault));
    // First refusal: the new chord cannot be registered, so the old one is never given up.
    f.shortcuts->hold_by_other_client_for_testing(kOther);
    auto refused = apply(kOther);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "无法启用 ⌥K：这个组合键已被其他程序占用");
    EXPECT_EQ(registered_binding(*state), kDefault);

    // Second refusal: Control+KeyJ is registered first, then removing the old chord fails. Both
    // would now be active, so the new one is unregistered again and the recorded binding stays as
    // it was.
    f.shortcuts->fail_next_unregister_for_testing(kDefault, "grab lost");
    auto stuck = apply("Control+KeyJ");
    ASSERT_FALSE(stuck);
    EXPECT_EQ(stuck.error(), "无法停用旧快捷键 ⌘⇧Space：grab lost");
    EXPECT_EQ(f.shortcuts->registered_for_testing(), (std::vector<std::string> { kDefault })) << "the new one is taken back";
    EXPECT_EQ(registered_binding(*state), kDefault);
}

TEST_F(ShortcutBinding, AnInvalidBindingIsRefusedBeforeAnythingChanges)
{
    auto refused = apply("KeyA");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "普通快捷键至少需要一个修饰键，例如 ⌘、⌥、⌃ 或 ⇧。");
    // No calls at all: the binding is checked before the service is touched.
    EXPECT_TRUE(f.shortcuts->calls_for_testing().empty());
}

TEST_F(ShortcutBinding, GlobeReplacesTheAcceleratorAndAnAcceleratorStopsTheMonitor)
{
    ASSERT_TRUE(apply(kDefault));
    auto globe = apply("globe");
    ASSERT_TRUE(globe) << globe.error();
    EXPECT_EQ(*globe, (ShortcutRegistrationStatus { .message = kGlobeTakenOver, .registered = true }));
    EXPECT_TRUE(f.shortcuts->registered_for_testing().empty());
    // Cleared, not set to "Globe": the binding records accelerators only, and the monitor in its
    // slot stands for the key.
    EXPECT_EQ(registered_binding(*state), std::nullopt);
    EXPECT_EQ(f.globe_tap->live_sessions_for_testing(), 1);

    // The name is read without regard to case, and the monitor in the slot is kept, so the count
    // of creates stays at 1.
    ASSERT_TRUE(apply("GLOBE"));
    EXPECT_EQ(f.globe_tap->creates_for_testing(), 1) << "a running monitor is not restarted";
    EXPECT_EQ(f.globe_tap->live_sessions_for_testing(), 1);

    ASSERT_TRUE(apply(kOther));
    EXPECT_EQ(f.globe_tap->live_sessions_for_testing(), 0);
    // The slot must be emptied as well as the session ended; a monitor left in it would pass for a
    // running one at the next Globe apply.
    EXPECT_FALSE(monitor_in_slot(*state));
    EXPECT_EQ(registered_binding(*state), kOther);
}

// The Globe key held and released through a running monitor, in hold mode:
// its edges reach the shortcut handling and become a start and a stop, and
// a monitor stopped while the key is down (the binding switched to an
// accelerator) still ends the dictation the key began.
TEST(ShortcutBindingGlobe, TheKeysEdgesReachTheShortcutHandlingAlsoWhenTheMonitorStopsWhileHeld)
{
    using namespace std::chrono_literals;
    constexpr platform::GlobeTapEvent down { 10, 63, 0x800000 };
    constexpr platform::GlobeTapEvent up { 11, 63, 0 };
    app_test::AppFixture f;
    f.write_settings({ .shortcutMode = core::ShortcutMode::Hold });
    auto state = f.start();
    // The test's own channel takes the place of the state's sender, so the actions can be read
    // here instead of being carried out.
    auto [sender, actions] = core::make_channel<core::ShortcutAction>();
    **state->shortcut_sender.lock() = std::move(sender);
    // Takes what is in the channel now and does not wait, so the caller must first make sure that
    // the events have been handled. Each call empties the channel, so a later call sees new
    // actions only.
    auto const received = [&actions] {
        std::vector<core::ShortcutAction> all;
        while (auto action = actions.try_recv())
            all.push_back(*action);
        return all;
    };

    auto status = apply_shortcut_binding(f.shell, *state, "Globe", PromptAccessibility::No);
    ASSERT_TRUE(status);
    ASSERT_TRUE(status->registered) << status->message;
    // Three downs in a row count as one press: the result is one Start and one Stop, not three
    // Starts.
    ASSERT_TRUE(f.globe_tap->feed_for_testing({ down, down, down, up }));
    ASSERT_TRUE(f.globe_tap->wait_until_handled_for_testing(60s));
    EXPECT_EQ(received(), (std::vector { core::ShortcutAction::Start, core::ShortcutAction::Stop }));

    state->stop_pending->store(false); // the executor would clear it after its stop
    ASSERT_TRUE(f.globe_tap->feed_for_testing({ down }));
    ASSERT_TRUE(f.globe_tap->wait_until_handled_for_testing(60s));
    ASSERT_TRUE(apply_shortcut_binding(f.shell, *state, kOther, PromptAccessibility::No));
    EXPECT_EQ(f.globe_tap->live_sessions_for_testing(), 0);
    // Only a down was fed, so the Stop comes from ending the monitor. It is already in the channel
    // when the apply returns, which is why no wait is needed.
    EXPECT_EQ(received(), (std::vector { core::ShortcutAction::Start, core::ShortcutAction::Stop }));
}

TEST_F(ShortcutBinding, ARemappedGlobeKeyIsNotRegisteredAndNothingElseStaysActive)
{
    ASSERT_TRUE(apply(kDefault));
    auto const sentence = f.remap_globe_key();
    auto status = apply("Globe", PromptAccessibility::Yes);
    // A remapped key is not an error: the Result holds a status with registered false and the
    // sentence to show. The old accelerator is removed all the same, unlike on a refusal.
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, (ShortcutRegistrationStatus { .message = sentence, .registered = false }));
    // The mapping is looked up once, through this one command, before any tap is created.
    EXPECT_EQ(f.commands->calls_for_testing(), (std::vector<platform::FakeCommandRunner::Call> { { "ioreg", { "-r", "-c", "AppleHIDKeyboardEventDriverV2", "-a" } } }));
    EXPECT_EQ(f.globe_tap->creates_for_testing(), 0);
    EXPECT_TRUE(f.shortcuts->registered_for_testing().empty());
    EXPECT_EQ(registered_binding(*state), std::nullopt);
    EXPECT_TRUE(f.accessibility->questions_for_testing().empty()) << "no prompt for a key that cannot be used";
}

TEST_F(ShortcutBinding, AMonitorThatCannotStartExplainsItselfAndOpensThePaneOnlyWhenPrompting)
{
    // Both are needed: the refused tap makes the start fail, and the missing trust is what lets a
    // prompting apply go on to ask and open the pane.
    f.globe_tap->set_create_for_testing(platform::FakeGlobeTap::Create::Refused);
    f.accessibility->set_trust_for_testing(platform::FakeAccessibility::Trust::NotTrusted);
    auto const sentence = "🌐 地球键尚未接管（macOS 没有允许 Zorvane 接管地球键事件）。请在 macOS 的“隐私与安全性”中允许 Zorvane 的辅助功能，然后点击“授权并重试”；若系统另外询问输入监控，也请允许。启用前系统仍会按“更改输入法”处理它。";

    ASSERT_TRUE(apply(kDefault));
    auto quiet = apply("Globe", PromptAccessibility::No);
    ASSERT_TRUE(quiet);
    EXPECT_EQ(*quiet, (ShortcutRegistrationStatus { .message = sentence, .registered = false }));
    EXPECT_EQ(f.accessibility_panes_opened(), 0);
    EXPECT_TRUE(f.accessibility->questions_for_testing().empty());
    EXPECT_TRUE(f.shortcuts->registered_for_testing().empty()) << "the accelerator goes even though the monitor did not start";

    auto prompted = apply("Globe", PromptAccessibility::Yes);
    ASSERT_TRUE(prompted);
    EXPECT_EQ(prompted->message, sentence);
    EXPECT_EQ(f.accessibility_panes_opened(), 1);
    // Both questions come from the second apply, since the list was empty after the first. It asks
    // silently, and only because trust is missing does it ask again with the prompt.
    EXPECT_EQ(f.accessibility->questions_for_testing(), (std::vector { platform::AccessibilityPrompt::No, platform::AccessibilityPrompt::Yes }));
    EXPECT_EQ(f.globe_tap->creates_for_testing(), 2) << "a failed start leaves the slot empty for the next try";
}

// A system whose keyboards have no Globe key (Linux): the binding is refused
// before anything changes, whatever the prompt, and the shortcut in use
// keeps working.
TEST_F(ShortcutBinding, WithoutAGlobeKeyTheBindingIsRefusedAndTheShortcutInUseStays)
{
    f.globe_tap->remove_globe_key_for_testing();
    f.accessibility->set_trust_for_testing(platform::FakeAccessibility::Trust::NotTrusted);
    ASSERT_TRUE(apply(kDefault));
    for (auto prompt : { PromptAccessibility::No, PromptAccessibility::Yes }) {
        // An error, where a remapped key gives a status: that is the difference between keeping
        // the shortcut in use and removing it.
        EXPECT_EQ(apply("Globe", prompt), Result<ShortcutRegistrationStatus>(std::unexpected(kGlobeKeyUnavailableText)));
        EXPECT_EQ(registered_binding(*state), kDefault);
        EXPECT_EQ(f.shortcuts->registered_for_testing(), (std::vector<std::string> { kDefault }));
        EXPECT_FALSE(monitor_in_slot(*state));
    }
    EXPECT_EQ(f.globe_tap->creates_for_testing(), 0);
    EXPECT_TRUE(f.accessibility->questions_for_testing().empty()) << "no macOS permission is asked for";
    EXPECT_EQ(f.accessibility_panes_opened(), 0);
    EXPECT_TRUE(apply(kOther)) << "ordinary combinations still work";
}

TEST_F(ShortcutBinding, ATrustedProcessIsNotPrompted)
{
    ASSERT_TRUE(apply("Globe", PromptAccessibility::Yes));
    // The silent question is answered with yes, so the prompting one never follows.
    EXPECT_EQ(f.accessibility->questions_for_testing(), (std::vector { platform::AccessibilityPrompt::No }));
}

TEST_F(ShortcutBinding, AFailedUnregisterRollsTheGlobeMonitorBack)
{
    ASSERT_TRUE(apply(kDefault));
    // The monitor is started before the old accelerator is removed. When the removal fails, that
    // monitor has to be stopped again, or Globe and the old chord would both be active.
    f.shortcuts->fail_next_unregister_for_testing(kDefault, "grab lost");
    auto refused = apply("Globe");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "无法停用旧快捷键 ⌘⇧Space：grab lost");
    EXPECT_EQ(f.globe_tap->live_sessions_for_testing(), 0);
    EXPECT_EQ(registered_binding(*state), kDefault);

    // With the key remapped there is no monitor to roll back, but a failed removal is still an
    // error and takes precedence over the sentence about the mapping.
    f.remap_globe_key();
    f.shortcuts->fail_next_unregister_for_testing(kDefault, "still lost");
    auto remapped = apply("Globe");
    ASSERT_FALSE(remapped);
    EXPECT_EQ(remapped.error(), "无法停用旧快捷键 ⌘⇧Space：still lost");
}

// The locks of the registered binding and of the monitor, poisoned before
// the apply or by a step in the middle of it.
struct PoisonCase {
    char const* name;
    char const* binding;
    // Applied before poison runs, so the apply takes the path without a monitor.
    bool remapped;
    // Gets the started state just before the apply under test. It may poison a lock at once or
    // install a hook that does so later.
    std::function<void(app_test::AppFixture&, AppState&)> poison;
    char const* text;
};

TEST(ShortcutBindingLocks, EveryLockThatCannotBeTakenHasItsOwnText)
{
    auto const binding_lock = [](app_test::AppFixture&, AppState& s) { s.registered_binding.poison_for_testing(); };
    auto const monitor_lock = [](app_test::AppFixture&, AppState& s) { s.globe_monitor.poison_for_testing(); };
    // The texts name the step, not the lock. The same monitor lock gives one text where a monitor
    // is started (Globe) and another where one is stopped (an accelerator, or a remapped Globe).
    for (auto const& c : std::initializer_list<PoisonCase> {
             { "reading the binding", kOther, false, binding_lock, "无法读取当前全局快捷键。" },
             { "stopping the monitor", kOther, false, monitor_lock, "无法更新地球键监听状态。" },
             { "storing the binding", kOther, false,
                 [](app_test::AppFixture& f, AppState& s) {
                     // Stopping the monitor the accelerator replaces is the last
                     // step before the binding is stored.
                     ASSERT_TRUE(apply_shortcut_binding(f.shell, s, "Globe", PromptAccessibility::No));
                     // Fires inside the apply under test: kOther stops the Globe monitor, and its
                     // release poisons the lock after the binding was read and before the new one
                     // is stored.
                     f.globe_tap->on_release_for_testing([&s] { s.registered_binding.poison_for_testing(); });
                 },
                 "无法保存当前全局快捷键。" },
             { "globe: starting the monitor", "Globe", false, monitor_lock, "无法读取地球键监听状态。" },
             { "globe: reading the binding", "Globe", false, binding_lock, "无法读取当前全局快捷键。" },
             { "remapped: stopping the monitor", "Globe", true, monitor_lock, "无法更新地球键监听状态。" },
             { "remapped: reading the binding", "Globe", true, binding_lock, "无法读取当前全局快捷键。" },
         }) {
        // New for each case, as a poisoned lock would carry over into the next.
        app_test::AppFixture f;
        auto state = f.start();
        if (c.remapped)
            f.remap_globe_key();
        c.poison(f, *state);
        auto result = apply_shortcut_binding(f.shell, *state, c.binding, PromptAccessibility::No);
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error(), c.text) << c.name;
        // The hook holds a plain reference to the state, so it is removed before the fixture is
        // torn down and releases a monitor that may be left.
        f.globe_tap->on_release_for_testing({});
    }
}

// Stands between the binding and the fake service, to poison a lock while
// the binding is unregistering.
class UnregisterHook final : public platform::GlobalShortcuts {
public:
    UnregisterHook(std::shared_ptr<platform::GlobalShortcuts> inner, std::function<void()> hook)
        : m_inner(std::move(inner))
        , m_hook(std::move(hook))
    {
    }
    core::ErrorOr<void> register_shortcut(std::string_view accelerator, platform::ShortcutHandler handler) override { return m_inner->register_shortcut(accelerator, std::move(handler)); }
    core::ErrorOr<void> unregister_shortcut(std::string_view accelerator) override
    {
        // Runs ahead of the real removal, so the lock is already lost when the apply goes on,
        // whether the removal then succeeds or fails.
        m_hook();
        return m_inner->unregister_shortcut(accelerator);
    }
    bool is_registered(std::string_view accelerator) override { return m_inner->is_registered(accelerator); }
    core::ErrorOr<void> set_suspended(bool suspended) override { return m_inner->set_suspended(suspended); }

private:
    // Shared with the test, which keeps its own pointer to the fake to make a removal fail.
    std::shared_ptr<platform::GlobalShortcuts> m_inner;
    std::function<void()> m_hook;
};

struct HookCase {
    char const* name;
    bool remapped;
    // Sends the apply into its rollback instead of on to clearing the binding.
    bool unregister_fails;
    bool poison_monitor; // else the registered binding
    char const* text;
};

TEST(ShortcutBindingLocks, LocksLostWhileTheOldAcceleratorIsRemovedHaveTheirTexts)
{
    // After a removal that succeeds the next lock taken is that of the binding; after one that
    // fails it is that of the monitor, to roll it back. So the monitor is poisoned only in the
    // case where the removal fails.
    for (auto const& c : std::initializer_list<HookCase> {
             { "clearing the binding", false, false, false, "无法更新当前全局快捷键。" },
             { "remapped: clearing the binding", true, false, false, "无法更新当前全局快捷键。" },
             { "rolling the monitor back", false, true, true, "无法回退地球键监听状态。" },
         }) {
        // A shell of its own, whose service poisons a lock when the Globe
        // apply removes the old accelerator.
        test_support::ScratchDirectory scratch;
        platform::FakeShell shell({ .paths = app_test::paths_in(scratch.path()) });
        auto fake = std::make_shared<platform::FakeGlobalShortcuts>();
        auto globe_tap = std::make_shared<platform::FakeGlobeTap>();
        auto commands = std::make_shared<platform::FakeCommandRunner>();
        std::shared_ptr<AppState> state = compose_app_state(shell, app_test::quiet_launch());
        shell.managed_state().manage(state);
        // Off during the set-up, so that only the Globe apply can lose a lock.
        bool armed = false;
        // Managed under the interface type, so the apply gets the hook wherever it asks for the
        // shortcut service.
        shell.managed_state().manage<platform::GlobalShortcuts>(std::make_shared<UnregisterHook>(fake, [&] {
            if (!armed)
                return;
            if (c.poison_monitor)
                state->globe_monitor.poison_for_testing();
            else
                state->registered_binding.poison_for_testing();
        }));
        shell.managed_state().manage<platform::GlobeTap>(globe_tap);
        shell.managed_state().manage<platform::CommandRunner>(commands);
        // Registry output with a mapping pair for the Globe key, which sends the apply down the
        // remapped path.
        if (c.remapped)
            commands->set_output_for_testing(globe_test::registry_plist({ globe_test::Keyboard { .pairs = { globe_test::mapping_pair(globe_test::kGlobe, globe_test::kCapsLock) } } }));

        // Gives the Globe apply an old accelerator to remove; without one the hook would not run.
        ASSERT_TRUE(apply_shortcut_binding(shell, *state, kDefault, PromptAccessibility::No)) << c.name;
        if (c.unregister_fails)
            fake->fail_next_unregister_for_testing(kDefault, "grab lost");
        armed = true;
        auto result = apply_shortcut_binding(shell, *state, "Globe", PromptAccessibility::No);
        ASSERT_FALSE(result) << c.name;
        // In the rollback case the text is that of the failed rollback, not the "grab lost" that
        // led to it.
        EXPECT_EQ(result.error(), c.text) << c.name;
    }
}

}
}

/*
 * Saves settings through update_settings on a started application and checks what reached the data
 * file, the Host, the shortcut registrar and the emitted statuses. start() builds the state around
 * three scripted refiners, and register_default() then brings registrar and Host to the point a
 * normal start-up reaches, so it has to follow start(). A typical test saves one Settings value
 * and reads the effects back through host() and stored(). The refiners write to one shared
 * journal, which lets a test compare the order of calls across them. The summary sentence is also
 * tested alone, without the fixture.
 */
#include "desktop/commands/repository_commands.h"
#include "desktop/commands/settings_summary.h"
#include "desktop/records/result.h"
#include "desktop/shortcuts/shortcut_binding.h"
#include "support/app_fixture.h"
#include "support/scripted_refiner.h"

#include <gtest/gtest.h>

namespace desktop {
namespace {

using core::ShortcutMode;

// Has to equal the binding in Settings::defaults(): the tests save records that leave
// shortcutBinding out, and with a different text here those saves would count as a change of
// binding.
constexpr char const* kDefault = "CommandOrControl+Shift+Space";

using test_support::ScriptedRefiner;

// A refiner that answers the text it is given and notes in the journal what
// the settings update asks of it.
std::unique_ptr<TextRefiner> noting_refiner(TextRefinerProvider provider, std::string name, RefinerAvailability availability, ScriptedRefiner::Journal journal)
{
    // Copies the text into a string of its own, so the result does not depend on the request after
    // the call.
    auto const echo = [](RefinementRequest const& request) -> Result<RefinerResult, RefinerError> { return RefinerResult { .text = std::string(request.text) }; };
    return std::make_unique<ScriptedRefiner>(provider, std::move(availability), echo, std::move(journal), std::move(name));
}

// Holds one application for a test. Nothing is started in the constructor, because tests first
// choose an open error, another ChatGPT availability or a machine without a Globe key.
class UpdateSettings : public ::testing::Test {
protected:
    // Passing open_error gives a state whose repository did not open. ChatGPT is unavailable
    // unless a test says otherwise, so choosing it leads to the browser-required action by
    // default.
    std::shared_ptr<AppState> start(std::optional<std::string> open_error = std::nullopt,
        RefinerAvailability chatgpt = { .message = "未找到 Chrome、Chromium 或 Edge，无法使用 ChatGPT 对话整理。", .available = false })
    {
        // Filled with push_back because unique_ptr cannot be copied out of an initializer list.
        // The journal pointer is copied into each refiner, so the fixture keeps its own handle to
        // read from.
        std::vector<std::unique_ptr<TextRefiner>> refiners;
        refiners.push_back(noting_refiner(TextRefinerProvider::LocalRules, "local", RefinerAvailability { .message = "本地规则整理始终可用。", .available = true }, journal));
        refiners.push_back(noting_refiner(TextRefinerProvider::ChatGptWeb, "chatgpt", std::move(chatgpt), journal));
        refiners.push_back(noting_refiner(TextRefinerProvider::CodexAppServer, "codex", RefinerAvailability { .message = "Codex app-server 已找到", .available = true }, journal));
        state = f.start_with(RefinementPipeline::with_refiners(std::move(refiners)), std::move(open_error));
        return state;
    }

    // As the start-up leaves it: the default shortcut registered.
    void register_default()
    {
        // Goes through the real binding code, so the registrar and the message hold what a
        // start-up would produce. The outcome is then written to the Host by hand.
        auto applied = apply_shortcut_binding(f.shell, *state, kDefault, PromptAccessibility::No);
        // A fatal assertion needs a void function and leaves just this helper, so the calling test
        // body continues after a failure here.
        ASSERT_TRUE(applied && applied->registered);
        auto host = state->host.lock();
        (*host)->shortcut_registered = true;
        (*host)->shortcut_message = applied->message;
    }

    // Answers a copy taken under a lock that ends with the expression. Tests can therefore keep it
    // across later saves, but have to call again to see new values. The lock result is
    // dereferenced unchecked, so the Host must not be poisoned.
    Host host() { return **state->host.lock(); }
    // Reads the repository's own record and not the Host's copy, which is why it still works after
    // a test has poisoned the Host.
    Settings stored() { return (*state->repository_state.lock())->repository->file().settings; }

    // Declared before journal and state, so it is destroyed after them.
    app_test::AppFixture f;
    std::shared_ptr<std::vector<std::string>> journal = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<AppState> state;
};

TEST_F(UpdateSettings, SavingTheDefaultsUnchangedAppliesNoBindingAndSendsTheSummary)
{
    start();
    register_default();
    // Counted after register_default(), so the registration made by the set-up is not mistaken for
    // one made by the save.
    auto const calls_before = f.shortcuts->calls_for_testing().size();
    auto saved = update_settings(f.shell, *state, Settings::defaults());
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(*saved, Settings::defaults());
    EXPECT_EQ(f.shortcuts->calls_for_testing().size(), calls_before) << "no binding is applied";

    auto statuses = f.statuses();
    ASSERT_EQ(statuses.size(), 1U);
    EXPECT_EQ(statuses[0]["message"], "设置已保存。文字使用Codex 智能整理（GPT-5.6 Luna / high / 标准速度），快捷键为 ⌘⇧Space（切换）。");
    EXPECT_EQ(statuses[0]["shortcutMessage"], "⌘⇧Space 系统全局快捷键已启用：按一下开始说话，再按一下停止并识别。");
    EXPECT_EQ(statuses[0]["textRefinerMessage"], "Codex app-server 已找到");
    EXPECT_EQ(statuses[0]["textRefinerAvailable"], true);
    // The browser debug flag is passed on even when nothing changed, while no refiner is shut
    // down.
    EXPECT_EQ(*journal, (std::vector<std::string> { "chatgpt debug off" }));
}

TEST_F(UpdateSettings, AnUnregisteredShortcutKeepsItsMessageWhenNoBindingWasApplied)
{
    // register_default() is left out on purpose: shortcut_registered stays false, as after a
    // start-up that could not take the key.
    start();
    {
        auto h = state->host.lock();
        (*h)->shortcut_message = "快捷键未启用（占用）；仍可使用下方手动录音按钮。";
    }
    ASSERT_TRUE(update_settings(f.shell, *state, Settings { .shortcutMode = ShortcutMode::Hold }));
    // A mode change normally rewrites the sentence, but that sentence says the shortcut is
    // enabled. With nothing registered, the reason for the failure has to remain visible.
    EXPECT_EQ(host().shortcut_message, "快捷键未启用（占用）；仍可使用下方手动录音按钮。");
    EXPECT_FALSE(host().shortcut_registered);
}

// A press and a fresh toggle time are planted before the save, so the reset shows as pressed()
// turning false and last_toggle becoming empty. Both belong to handling under the old mode.
TEST_F(UpdateSettings, AModeChangeAloneRewritesTheRegisteredSentenceAndResetsTheHandling)
{
    start();
    register_default();
    (void)(*state->shortcut_coordinator.lock())->on_hold_edge(core::ShortcutEdge::Press, core::StopPending::No);
    **state->last_toggle.lock() = std::chrono::steady_clock::now();

    ASSERT_TRUE(update_settings(f.shell, *state, Settings { .shortcutMode = ShortcutMode::Hold }));
    EXPECT_EQ(host().shortcut_message, "⌘⇧Space 系统全局快捷键已启用：按住开始说话，松开后停止并识别。");
    EXPECT_EQ(f.statuses().back()["message"], "设置已保存。文字使用Codex 智能整理（GPT-5.6 Luna / high / 标准速度），快捷键为 ⌘⇧Space（按住）。");
    // One copy under one lock, so mode and pressed state come from the same moment.
    auto coordinator = **state->shortcut_coordinator.lock();
    EXPECT_EQ(coordinator.mode(), ShortcutMode::Hold);
    EXPECT_FALSE(coordinator.pressed());
    EXPECT_EQ(**state->last_toggle.lock(), std::nullopt);
}

// Counterpart of the mode change: raising the history limit must not drop a key the user is
// holding, nor forget the last toggle time.
TEST_F(UpdateSettings, ASaveThatKeepsBindingAndModeLeavesAHeldKeyAlone)
{
    start();
    (void)(*state->shortcut_coordinator.lock())->on_hold_edge(core::ShortcutEdge::Press, core::StopPending::No);
    // Kept in a constant so the later check can demand the identical time point, which a reset or
    // a new timestamp would fail.
    auto const last = std::chrono::steady_clock::now();
    **state->last_toggle.lock() = last;
    ASSERT_TRUE(update_settings(f.shell, *state, Settings { .historyLimit = 20 }));
    EXPECT_TRUE((*state->shortcut_coordinator.lock())->pressed());
    EXPECT_EQ(**state->last_toggle.lock(), last);
    EXPECT_EQ(stored().historyLimit, 20U);
}

TEST_F(UpdateSettings, ANewBindingIsAppliedAndShownWithTheStoredMode)
{
    start();
    register_default();
    // Binding and mode change in one save. The surrounding blanks are trimmed, and the resulting
    // sentence has to use the new mode, not the one in force when the key was registered.
    auto saved = update_settings(f.shell, *state, Settings { .shortcutBinding = "  Alt+KeyK ", .shortcutMode = ShortcutMode::Hold });
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(saved->shortcutBinding, "Alt+KeyK") << "the normalised record is stored";
    // Comparing the whole list also proves that the default accelerator was released.
    EXPECT_EQ(f.shortcuts->registered_for_testing(), (std::vector<std::string> { "Alt+KeyK" }));
    auto h = host();
    EXPECT_EQ(h.shortcut_label, "⌥K");
    EXPECT_TRUE(h.shortcut_registered);
    EXPECT_EQ(h.shortcut_message, "⌥K 系统全局快捷键已启用：按住开始说话，松开后停止并识别。");
    // The Host must hold the normalised record, without the blanks that were typed.
    EXPECT_EQ(h.settings, *saved);
}

TEST_F(UpdateSettings, FnWithBlanksBecomesTheGlobeKeyAppliedWithThePrompt)
{
    start();
    register_default();
    // Without trust and with the tap refused, the Globe key cannot be taken over. The save
    // succeeds all the same, unlike an accelerator held by another program, because the user can
    // still grant the permission.
    f.accessibility->set_trust_for_testing(platform::FakeAccessibility::Trust::NotTrusted);
    f.globe_tap->set_create_for_testing(platform::FakeGlobeTap::Create::Refused);
    auto saved = update_settings(f.shell, *state, Settings { .shortcutBinding = " fn " });
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(saved->shortcutBinding, "Globe");
    // Both questions come from this save, first silently and then with the prompt; registering the
    // ordinary default asks none, as the failed-store test shows.
    EXPECT_EQ(f.accessibility->questions_for_testing(), (std::vector { platform::AccessibilityPrompt::No, platform::AccessibilityPrompt::Yes }));
    EXPECT_EQ(f.accessibility_panes_opened(), 1);
    // The old accelerator is given up even though the Globe key is not yet active.
    EXPECT_TRUE(f.shortcuts->registered_for_testing().empty());
    auto h = host();
    EXPECT_EQ(h.shortcut_label, "🌐");
    EXPECT_FALSE(h.shortcut_registered);
    EXPECT_TRUE(h.shortcut_message.starts_with("🌐 地球键尚未接管（macOS 没有允许 Zorvane 接管地球键事件）。")) << h.shortcut_message;
    EXPECT_EQ(f.statuses().back()["message"], "设置已保存。文字使用Codex 智能整理（GPT-5.6 Luna / high / 标准速度），快捷键为 🌐（切换）。");
}

// Without a Globe key the choice cannot be saved; a Globe binding the data
// file already holds is read and kept, and other settings still save.
TEST_F(UpdateSettings, WithoutAGlobeKeyTheGlobeBindingIsNotStoredButAStoredOneIsKept)
{
    // Has to precede start(), so the application comes up on a machine without the key.
    f.globe_tap->remove_globe_key_for_testing();
    start();
    register_default();
    // The refusal comes before the registrar is touched: the default is still both stored and
    // registered.
    EXPECT_EQ(update_settings(f.shell, *state, Settings { .shortcutBinding = "Globe" }), Result<Settings>(std::unexpected(kGlobeKeyUnavailableText)));
    EXPECT_EQ(stored().shortcutBinding, kDefault);
    EXPECT_EQ(f.shortcuts->registered_for_testing(), (std::vector<std::string> { kDefault }));

    // A second application is needed because the settings must be in the data file before the
    // start.
    app_test::AppFixture g;
    g.globe_tap->remove_globe_key_for_testing();
    g.write_settings(Settings { .shortcutBinding = "Globe" });
    auto kept = g.start();
    EXPECT_EQ(kept->current_shortcut_binding(), "Globe");
    // The binding equals the stored one, so this does not count as choosing the Globe key, and the
    // new limit of 7 can be saved.
    auto saved = update_settings(g.shell, *kept, Settings { .historyLimit = 7, .shortcutBinding = "Globe" });
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(saved->shortcutBinding, "Globe");
    EXPECT_EQ(saved->historyLimit, 7u);
}

TEST_F(UpdateSettings, WhileBusyOnlyChangesOutsideTheShortcutAreStored)
{
    start();
    // In each busy state a change of mode or binding is refused, while the history limit goes
    // through because that record repeats the stored shortcut fields.
    for (auto busy : { core::SessionState::StartingWorker, core::SessionState::LoadingModel, core::SessionState::Recording, core::SessionState::Transcribing, core::SessionState::Rewriting }) {
        app_test::set_session_state(*state, busy);
        EXPECT_EQ(update_settings(f.shell, *state, Settings { .shortcutMode = ShortcutMode::Hold }).error(), "录音或识别进行中，完成后才能修改快捷键。") << core::json::wire_name(busy);
        EXPECT_EQ(update_settings(f.shell, *state, Settings { .shortcutBinding = "Alt+KeyK" }).error(), "录音或识别进行中，完成后才能修改快捷键。");
        EXPECT_TRUE(update_settings(f.shell, *state, Settings { .historyLimit = 3 })) << core::json::wire_name(busy);
    }
    EXPECT_EQ(stored().historyLimit, 3U);
    EXPECT_EQ(stored().shortcutMode, ShortcutMode::Toggle);
    // No registration was made in the set-up, so an empty list proves that the refused saves
    // stopped before the registrar.
    EXPECT_TRUE(f.shortcuts->calls_for_testing().empty());
}

TEST_F(UpdateSettings, EachStepThatStopsAnswersItsTextAndLeavesWhatItMust)
{
    start();
    // The steps fail in order: first validation of the binding, then its registration. Both come
    // before the store, so the data file keeps the defaults.
    EXPECT_EQ(update_settings(f.shell, *state, Settings { .shortcutBinding = "KeyA" }).error(), "普通快捷键至少需要一个修饰键，例如 ⌘、⌥、⌃ 或 ⇧。");
    f.shortcuts->hold_by_other_client_for_testing("Alt+KeyK");
    EXPECT_EQ(update_settings(f.shell, *state, Settings { .shortcutBinding = "Alt+KeyK" }).error(), "无法启用 ⌥K：这个组合键已被其他程序占用");
    EXPECT_EQ(stored(), Settings::defaults()) << "nothing stored";
    EXPECT_TRUE(f.statuses().empty());

    state->host.poison_for_testing();
    // A shortcut change reads the session state from the Host first, so it stops there with
    // nothing stored.
    EXPECT_EQ(update_settings(f.shell, *state, Settings { .shortcutMode = ShortcutMode::Hold }).error(), "无法检查当前识别状态。");
    // Without a shortcut change the Host is needed only after the store, so this save answers an
    // error although the limit of 9 is already in the file.
    EXPECT_EQ(update_settings(f.shell, *state, Settings { .historyLimit = 9 }).error(), "无法更新本地设置状态。");
    EXPECT_EQ(stored().historyLimit, 9U) << "stored before the Host was needed";
    EXPECT_TRUE(f.statuses().empty());
}

// The new binding is registered before the store is tried. When the store fails, the old one has
// to be registered again, or the active key would differ from the saved settings.
TEST_F(UpdateSettings, AStoreThatFailsPutsTheOldBindingBack)
{
    start("无法读取本地数据文件：数据已损坏");
    register_default();
    auto failed = update_settings(f.shell, *state, Settings { .shortcutBinding = "Alt+KeyK" });
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "无法读取本地数据文件：数据已损坏");
    EXPECT_EQ(f.shortcuts->registered_for_testing(), (std::vector<std::string> { kDefault })) << "the default stands in for the stored binding";
    EXPECT_TRUE(f.statuses().empty());
    EXPECT_EQ(f.accessibility->questions_for_testing().size(), 0U);
}

// The hook runs while the Globe monitor is being created, between the start of the save and its
// store. The store then finds the lock poisoned, and the default accelerator is applied again.
TEST_F(UpdateSettings, ARepositoryLockLostDuringTheApplyIsASaveFailureAndTheOldBindingReturns)
{
    start();
    register_default();
    // The monitor starts while nothing else holds the repository lock.
    f.globe_tap->on_create_for_testing([this] { state->repository_state.poison_for_testing(); });
    auto failed = update_settings(f.shell, *state, Settings { .shortcutBinding = "Globe" });
    // Removes the hook, which captures this fixture, before the results are read.
    f.globe_tap->on_create_for_testing({});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "无法保存本地设置。");
    EXPECT_EQ(f.shortcuts->registered_for_testing(), (std::vector<std::string> { kDefault }));
    EXPECT_EQ(f.globe_tap->live_sessions_for_testing(), 0) << "the Globe monitor went with the re-applied accelerator";
}

TEST_F(UpdateSettings, TheProviderDecidesRefinersStatusAndOverlayAction)
{
    start();
    {
        // The inner block releases the Host before update_settings locks it. Both flags start as
        // true so that the save can be seen to clear them.
        auto h = state->host.lock();
        (*h)->show_refinement_progress_in_overlay = true;
        (*h)->overlay_action_attached = true;
    }
    ASSERT_TRUE(update_settings(f.shell, *state, Settings { .textRefinerProvider = TextRefinerProvider::ChatGptWeb, .chatGptBrowserDebug = true }));
    auto h = host();
    EXPECT_EQ(h.overlay_action, OverlayAction::BrowserRequired);
    EXPECT_FALSE(h.overlay_action_attached);
    EXPECT_FALSE(h.show_refinement_progress_in_overlay);
    EXPECT_FALSE(h.text_refiner_available);
    EXPECT_EQ(h.text_refiner_message, "未找到 Chrome、Chromium 或 Edge，无法使用 ChatGPT 对话整理。");
    EXPECT_EQ(f.statuses().back()["message"], "设置已保存。文字使用ChatGPT 对话整理（GPT-5.6 Sol / 极速），快捷键为 ⌘⇧Space（切换）。");
    EXPECT_EQ(f.statuses().back()["overlayAction"], "browserRequired");

    {
        // Set again because the previous save cleared it; otherwise the check after the next save
        // would pass without proving anything.
        auto hl = state->host.lock();
        (*hl)->overlay_action_attached = true;
    }
    // Drops the notes of the first save, so the comparison below covers just the change to local
    // rules.
    journal->clear();
    ASSERT_TRUE(update_settings(f.shell, *state, Settings { .textRefinerProvider = TextRefinerProvider::LocalRules }));
    h = host();
    EXPECT_EQ(h.overlay_action, std::nullopt);
    EXPECT_FALSE(h.overlay_action_attached);
    EXPECT_TRUE(h.text_refiner_available);
    EXPECT_EQ(h.text_refiner_message, "本地规则整理始终可用。");
    // The debug flag is sent first, then the three refiners are shut down in the order in which
    // start() added them.
    EXPECT_EQ(*journal, (std::vector<std::string> { "chatgpt debug off", "local shutdown", "chatgpt shutdown", "codex shutdown" }));
    EXPECT_EQ(f.statuses().back()["message"], "设置已保存。文字使用本地规则整理，快捷键为 ⌘⇧Space（切换）。");
}

// The action is offered when the provider changes to ChatGPT, not on each save that names it. A
// dismissal therefore survives a changed debug flag but ends after a detour through another
// refiner.
TEST_F(UpdateSettings, AnActionPutOffStaysOffUntilChatGptIsChosenAgain)
{
    start();
    ASSERT_TRUE(update_settings(f.shell, *state, Settings { .textRefinerProvider = TextRefinerProvider::ChatGptWeb }));
    ASSERT_EQ(host().overlay_action, OverlayAction::BrowserRequired);
    (*state->host.lock())->dismiss_overlay_action();

    // Saving other settings with the same refiner does not bring it back.
    ASSERT_TRUE(update_settings(f.shell, *state, Settings { .textRefinerProvider = TextRefinerProvider::ChatGptWeb, .chatGptBrowserDebug = true }));
    EXPECT_EQ(host().overlay_action, std::nullopt);
    EXPECT_EQ(f.statuses().back()["overlayAction"], nullptr);

    // Another refiner, then ChatGPT chosen again: offered again.
    ASSERT_TRUE(update_settings(f.shell, *state, Settings { .textRefinerProvider = TextRefinerProvider::LocalRules }));
    ASSERT_TRUE(update_settings(f.shell, *state, Settings { .textRefinerProvider = TextRefinerProvider::ChatGptWeb }));
    EXPECT_EQ(host().overlay_action, OverlayAction::BrowserRequired);
}

// With a browser found there is nothing to offer, so the overlay keeps the progress display that
// the unavailable case switches off.
TEST_F(UpdateSettings, AChatGptRefinerThatIsReadyLeavesTheOverlayProgressAlone)
{
    start(std::nullopt, { .message = "已找到Chromium 浏览器；整理时默认真正无窗口运行", .available = true });
    {
        auto h = state->host.lock();
        (*h)->show_refinement_progress_in_overlay = true;
    }
    ASSERT_TRUE(update_settings(f.shell, *state, Settings { .textRefinerProvider = TextRefinerProvider::ChatGptWeb }));
    EXPECT_EQ(host().overlay_action, std::nullopt);
    EXPECT_TRUE(host().show_refinement_progress_in_overlay);
}

TEST(SettingsSummary, OneTemplatePerProvider)
{
    // The three templates differ in the brackets: Codex lists model, effort and speed, ChatGPT
    // lists model and effort, and local rules have none. Fields left out of a record fall back to
    // their defaults, such as the default shortcut in the second case.
    EXPECT_EQ(settings_summary(Settings::defaults()), "设置已保存。文字使用Codex 智能整理（GPT-5.6 Luna / high / 标准速度），快捷键为 ⌘⇧Space（切换）。");
    EXPECT_EQ(settings_summary({ .codexModel = CodexModel::Gpt56Sol, .codexReasoningEffort = CodexReasoningEffort::XHigh, .codexSpeed = CodexSpeed::Fast, .shortcutMode = ShortcutMode::Hold }),
        "设置已保存。文字使用Codex 智能整理（GPT-5.6 Sol / xhigh / 快速 Priority），快捷键为 ⌘⇧Space（按住）。");
    EXPECT_EQ(settings_summary({ .textRefinerProvider = TextRefinerProvider::ChatGptWeb, .chatGptModel = ChatGptModel::O3, .chatGptReasoningEffort = ChatGptReasoningEffort::VeryHigh, .shortcutBinding = "Globe" }),
        "设置已保存。文字使用ChatGPT 对话整理（o3 / 极高），快捷键为 🌐（切换）。");
    EXPECT_EQ(settings_summary({ .textRefinerProvider = TextRefinerProvider::LocalRules, .shortcutBinding = "Control+Digit5", .shortcutMode = ShortcutMode::Hold }),
        "设置已保存。文字使用本地规则整理，快捷键为 ⌃5（按住）。");
}

}
}

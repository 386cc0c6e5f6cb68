// The browser-runtime commands on an AppState built like the start-up
// builds it: the status with the selected refiner's availability copied
// into the Host, the overlay's "browserRequired" action cleared by a start
// whatever the start did, and the vendor's page through the URL opener.
#include "desktop/commands/browser_commands.h"
#include "desktop/refinement/chatgpt_web_refiner.h"
#include "desktop/state/refiner_availability.h"
#include "platform/fake/fake_url_opener.h"
#include "support/app_state_support.h"

#include <gtest/gtest.h>

namespace desktop {
namespace {

// The guard ends with the function, so the Host is free again when the command under test locks
// it.
void select_provider(AppState& state, TextRefinerProvider provider)
{
    auto host = state.host.lock();
    (*host)->settings.textRefinerProvider = provider;
}

// The ChatGPT refiner of the state finds no browser on this machine.
void without_browsers(AppState& state)
{
    // The cast relies on the state being started with the real ChatGPT refiner under this
    // provider; a scripted one in its place would make it invalid.
    auto* chatgpt = static_cast<ChatGptWebRefiner*>(state.refinement_pipeline.find(TextRefinerProvider::ChatGptWeb));
    // The list of system browsers, the override and the managed browser are emptied together. One
    // left in place could let a browser installed on the test machine change the result.
    auto bridge = chatgpt->bridge_for_testing().lock();
    (*bridge)->config.system_browsers.clear();
    (*bridge)->config.browser_override.reset();
    (*bridge)->config.managed_browser.reset();
}

// The two overlay flags are raised first, so that the checks see the command lower them and do not
// just find their initial values.
TEST(BrowserCommands, TheStatusCommandCopiesTheSelectedRefinersAvailabilityIntoTheHost)
{
    shell_test::Fixture f;
    auto state = f.start();
    without_browsers(*state);
    select_provider(*state, TextRefinerProvider::ChatGptWeb);
    {
        auto host = state->host.lock();
        (*host)->show_refinement_progress_in_overlay = true;
        (*host)->overlay_action_attached = true;
    }
    auto const status = get_browser_runtime_status(*state);
    ASSERT_TRUE(status) << status.error();
    // The command itself succeeds: a missing browser is a phase in its answer and a message in the
    // Host, not an error.
    EXPECT_EQ(status->phase, BrowserRuntimePhase::NotInstalled);
    {
        auto host = state->host.lock();
        EXPECT_EQ((*host)->text_refiner_message, kChatGptBrowserNotFoundText);
        EXPECT_FALSE((*host)->text_refiner_available);
        EXPECT_EQ((*host)->overlay_action, OverlayAction::BrowserRequired);
        EXPECT_FALSE((*host)->overlay_action_attached);
        EXPECT_FALSE((*host)->show_refinement_progress_in_overlay);
    }

    // With another refiner selected the browser is no longer needed, so the same command has to
    // take back the action that it set above.
    select_provider(*state, TextRefinerProvider::CodexAppServer);
    ASSERT_TRUE(get_browser_runtime_status(*state));
    auto host = state->host.lock();
    EXPECT_EQ((*host)->overlay_action, std::nullopt);
    EXPECT_TRUE(f.shell.emitted_events().empty()) << "the next Host status carries the values";
}

// The status command and the refresh of the availability fail with the same fixed text, so a
// caller sees no difference between them.
TEST(BrowserCommands, APoisonedHostLockFailsTheStatusCommand)
{
    shell_test::Fixture f;
    auto state = f.start();
    state->host.poison_for_testing();
    EXPECT_EQ(get_browser_runtime_status(*state), std::unexpected(std::string(kRefinerSettingsUnreadableText)));
    EXPECT_EQ(refresh_refiner_availability(*state), std::unexpected(std::string(kRefinerSettingsUnreadableText)));
}

TEST(BrowserCommands, StartClearsTheBrowserRequiredActionEvenWhenTheRuntimeIsInstalled)
{
    shell_test::Fixture f;
    auto state = f.start();
    // A file at this path is enough for the phase to be Ready, so the test needs no download.
    auto const executable = state->browser_runtime_manager.executable();
    std::filesystem::create_directories(executable.parent_path());
    shell_test::write_file(executable, "#!/bin/sh\n");
    {
        auto host = state->host.lock();
        (*host)->overlay_action = OverlayAction::BrowserRequired;
        (*host)->overlay_action_attached = true;
    }
    auto const status = start_browser_runtime_download(f.shell, *state);
    ASSERT_TRUE(status) << status.error();
    EXPECT_EQ(status->phase, BrowserRuntimePhase::Ready);
    {
        auto host = state->host.lock();
        EXPECT_EQ((*host)->overlay_action, std::nullopt);
        EXPECT_FALSE((*host)->overlay_action_attached);
        // The message is set although the runtime is already there, because it goes with clearing
        // the action and not with a download.
        EXPECT_EQ((*host)->message, kPreparingManagedBrowserText);
    }
    EXPECT_FALSE(f.shell.events_named("zorvane://status").empty());
    EXPECT_TRUE(f.shell.events_named(kBrowserRuntimeEvent).empty()) << "an installed runtime starts no task";

    // Without the action the Host is left alone.
    f.shell.clear_events();
    // The first start has already removed the action, so this one finds nothing to change and must
    // not emit a status.
    ASSERT_TRUE(start_browser_runtime_download(f.shell, *state));
    EXPECT_TRUE(f.shell.emitted_events().empty());
}

// NotInstalled is the phase of a fresh state. A cancel with no task must neither turn it into
// another phase nor emit an event.
TEST(BrowserCommands, CancelWithNothingRunningAnswersTheStatusUnchanged)
{
    shell_test::Fixture f;
    auto state = f.start();
    auto const status = cancel_browser_runtime_download(f.shell, *state);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->phase, BrowserRuntimePhase::NotInstalled);
    EXPECT_TRUE(f.shell.emitted_events().empty());
}

TEST(BrowserCommands, TheVendorsPageOpensThroughTheUrlOpener)
{
    shell_test::Fixture f;
    auto opener = std::make_shared<platform::FakeUrlOpener>();
    // The command finds its opener in the shell's managed state. The test keeps its own pointer to
    // the same object, to read the opened addresses and to switch on the failure.
    f.shell.managed_state().manage<platform::UrlOpener>(opener);
    ASSERT_TRUE(open_system_chrome_download(f.shell));
    EXPECT_EQ(opener->opened(), std::vector<std::string> { "https://www.google.com/chrome/" });

    opener->fail_for_testing(true);
    auto const failed = open_system_chrome_download(f.shell);
    ASSERT_FALSE(failed);
    // Only the prefix belongs to the command; the reason after it comes from the opener.
    EXPECT_TRUE(failed.error().starts_with("无法打开 Chrome 官方下载页面：")) << failed.error();
}

}
}

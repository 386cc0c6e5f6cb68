// The "缺少 Chrome" prompt of the application as `main` starts it leaves
// the keyboard focus where the user has it, on a display with a window
// manager (openbox, which focuses a window that is activated or clicked):
// the ChatGPT refiner chosen on a machine without any browser (the list of
// system browsers given empty, none named, none installed), a dictation
// with the shortcut while the main window has the focus ends with the
// prompt over its card, and the main window keeps the focus; chosen again, the prompt comes back
// on its own, and its "稍后" clicked with the pointer while another
// application has the focus puts it off and leaves the focus there. The
// stand-in worker over an installed model, a private sound server fed with
// espeak-ng speech.
#include <gtest/gtest.h>

#include "core/child_process.h"
#include "core/child_process_io.h"
#include "keyboard.h"
#include "support/dictation_setup.h"
#include "support/page_dictation.h"
#include "support/scratch_home.h"
#include "support/wait_until.h"
#include "support/window_manager.h"
#include "x11_focus.h"
#include "x11_windows.h"

#include <cstdlib>
#include <fmt/format.h>
#include <fmt/ranges.h>

namespace {

using namespace std::chrono_literals;
using nlohmann::json;

constexpr char const* kRecognised = "我们明天上午十点开会";
constexpr char const* kMainTitle = "Zorvane｜本地语音工作台";
constexpr char const* kOverlayTitle = "Zorvane 录音状态";
constexpr auto kSettleLimit = 30s;

// The prompt on the overlay page once it stands alone (STANDALONE true) or
// over the card of the finished dictation (false): its title, the card's
// title, and the centre of its "稍后" button in the window.
std::string read_prompt(bool standalone)
{
    return fmt::format(R"JS(
const bar = await until(() => {{
  const shown = document.querySelector(".action-bar");
  return shown && shown.classList.contains("action-bar--standalone") === {} ? shown : null;
}}, "the prompt");
const later = await until(button("稍后", bar), "the 稍后 button");
const box = later.getBoundingClientRect();
return {{
  title: bar.querySelector(".action-bar__title").textContent,
  card: document.querySelector(".status-pill__title")?.textContent ?? null,
  x: Math.round(box.left + box.width / 2),
  y: Math.round(box.top + box.height / 2),
}};
)JS", standalone ? "true" : "false");
}

// The small window of another process, which takes the focus when mapped.
class OtherApplication {
public:
    bool open()
    {
        auto child = core::ChildProcess::spawn({ .program = ZORVANE_X11_TEST_WINDOW, .stdin_mode = core::Stdio::Piped, .stdout_mode = core::Stdio::Piped });
        if (!child)
            return false;
        core::LineReader reader(child->take_stdout());
        m_process.emplace(std::move(*child));
        for (;;) {
            auto read = reader.read_line(std::chrono::steady_clock::now() + 60s);
            if (!read || read->kind != core::LineRead::Kind::Line)
                return false;
            if (read->line.starts_with("ready ")) {
                m_window = std::stoull(read->line.substr(6));
                return true;
            }
        }
    }

    app_e2e::XWindowId window() const { return m_window; }

    ~OtherApplication()
    {
        if (m_process)
            (void)m_process->kill_and_wait();
    }

private:
    std::optional<core::ChildProcess> m_process;
    app_e2e::XWindowId m_window { 0 };
};

// Waits for the window manager, then answers what the focus did since the
// last look, with where it is now.
std::string focus_story(app_e2e::FocusWatch& watch)
{
    if (!watch.settle(kSettleLimit))
        return "the window manager did not answer";
    auto const changes = watch.take_changes();
    return fmt::format("[{}] held by {}", fmt::join(changes, "; "), watch.holder());
}

TEST(BrowserPromptFocusEndToEnd, ThePromptForAMissingBrowserLeavesTheFocusWhereItIs)
{
    ASSERT_NE(std::getenv("ZORVANE_TEST_MIC_FIFO"), nullptr) << "run under tests/support/with-pulseaudio.sh";
    test_support::ScratchHome home;
    ASSERT_FALSE(home.path().empty());
    test_support::set_up_dictation_app(home, kRecognised, { .refiner = desktop::TextRefinerProvider::ChatGptWeb });
    ::unsetenv("ZORVANE_BROWSER_PATH");
    test_support::WindowManager manager;

    test_support::InProcessApp app;
    app.launch.system_browsers = std::vector<std::filesystem::path> {};
    json after_dictation;
    json chosen_again;
    std::string dictation_focus;
    std::string later_focus;
    app.drive = [&](platform::GtkShell& shell) {
        test_support::PageDriver page(shell);
        test_support::PageDriver overlay(shell, "overlay");
        ASSERT_TRUE(page.wait_for_page()) << "the main page never listened for the status";
        auto const main_window = app_e2e::find_window_titled(kMainTitle);
        auto const overlay_window = app_e2e::find_window_titled(kOverlayTitle);
        ASSERT_TRUE(main_window && overlay_window);
        app_e2e::FocusWatch watch;
        ASSERT_TRUE(watch.is_open());
        watch.watch(*main_window, "the main window");
        watch.watch(*overlay_window, "the overlay");
        ASSERT_TRUE(test_support::wait_until([&] { return watch.holder() == "the main window"; })) << "the main window never had the focus";
        (void)focus_story(watch);

        // A dictation with the shortcut while the main window has the
        // focus: there is no browser to refine with, and the text is pasted
        // into the application that had the focus, the main window.
        ASSERT_TRUE(app_e2e::press_keys({ "ctrl+shift+space" }));
        ASSERT_TRUE(test_support::wait_until(test_support::microphone_is_streaming)) << "the shortcut opened no microphone";
        test_support::speak_into_microphone();
        ASSERT_TRUE(app_e2e::press_keys({ "ctrl+shift+space" }));
        auto finished = page.ask(R"JS(
const deadline = Date.now() + 60000;
let status = await window.__ZORVANE__.invoke('get_status', {});
while (Date.now() < deadline && ["recording", "transcribing", "rewriting"].includes(status.sessionState)) {
  await new Promise((resolve) => setTimeout(resolve, 50));
  status = await window.__ZORVANE__.invoke('get_status', {});
}
return { state: status.sessionState, action: status.overlayAction, attached: status.overlayActionAttached, text: status.latestResult?.text ?? null };
)JS");
        ASSERT_TRUE(finished) << finished.error();
        auto prompt = overlay.ask(read_prompt(false));
        ASSERT_TRUE(prompt) << prompt.error();
        after_dictation = { { "status", *finished }, { "prompt", *prompt } };
        dictation_focus = focus_story(watch);

        // The refiner chosen again brings the prompt back, alone.
        page.run(R"JS(
const bridge = window.__ZORVANE__;
for (const provider of ["localRules", "chatGptWeb"]) {
  const settings = await bridge.invoke('get_settings', {});
  settings.textRefinerProvider = provider;
  await bridge.invoke('update_settings', { settings });
}
)JS");
        auto alone = overlay.ask(read_prompt(true));
        ASSERT_TRUE(alone) << alone.error();
        chosen_again = *alone;
        ASSERT_TRUE(test_support::wait_until([&] { return app_e2e::is_viewable(*overlay_window); })) << "the overlay was not shown";

        // Another application in front; the prompt put off with the pointer.
        OtherApplication other;
        ASSERT_TRUE(other.open()) << "the other application's window never had the focus";
        watch.watch(other.window(), "the other application");
        ASSERT_TRUE(test_support::wait_until([&] { return watch.holder() == "the other application"; })) << "the focus is with " << watch.holder();
        (void)focus_story(watch);
        auto const origin = app_e2e::position_on_screen(*overlay_window);
        ASSERT_TRUE(origin);
        ASSERT_TRUE(app_e2e::click_at(origin->x + chosen_again.value("x", 0), origin->y + chosen_again.value("y", 0)));
        auto gone = overlay.ask(R"JS(await until(() => !document.querySelector(".action-bar"), "the prompt put off"); return true;)JS");
        EXPECT_TRUE(gone) << "the click did not reach the prompt: " << gone.error();
        later_focus = focus_story(watch);
    };
    auto const status = test_support::run_app_in_process(app);
    EXPECT_EQ(status, 0);

    EXPECT_EQ(after_dictation["status"].value("state", ""), "completed") << after_dictation.dump();
    EXPECT_EQ(after_dictation["status"].value("action", ""), "browserRequired") << after_dictation.dump();
    EXPECT_EQ(after_dictation["status"].value("text", ""), kRecognised) << after_dictation.dump();
    EXPECT_EQ(after_dictation["prompt"].value("title", ""), "缺少 Chrome") << after_dictation.dump();
    EXPECT_EQ(after_dictation["status"].value("attached", false), true) << after_dictation.dump();
    EXPECT_TRUE(after_dictation["prompt"]["card"].is_string()) << after_dictation.dump();
    EXPECT_EQ(dictation_focus, "[] held by the main window");

    EXPECT_EQ(chosen_again.value("title", ""), "缺少 Chrome") << chosen_again.dump();
    EXPECT_EQ(later_focus, "[] held by the other application");
}

}

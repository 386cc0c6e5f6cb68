// The settings page's shortcut recorder in the real application, on a
// private Xvfb display with the Linux global-shortcut service: while it
// waits for keys, the chord the user presses (the current binding itself)
// reaches the page instead of the program's grab, and afterwards the
// shortcut works again, also when the page went away without saying so.
// There is no recognition model, so a press the program takes is refused
// with a notice on the overlay: that refusal shows the shortcut works.
// Google Test first: Xlib's macros (None, Bool, Status) would break its templates.
#include <gtest/gtest.h>

#include "support/command_output.h"
#include "support/in_process_app.h"
#include "support/page_driver.h"
#include "support/scratch_home.h"
#include "support/wait_until.h"

#include <chrono>
#include <cstdlib>
#include <string>

namespace {

constexpr char const* kModelMissing = "请先在“转码”页面下载本地识别模型。";
constexpr char const* kMainTitle = "Zorvane｜本地语音工作台";

bool overlay_visible()
{
    return !test_support::output_of("xdotool search --onlyvisible --name 'Zorvane 录音状态' 2>/dev/null").empty();
}

// Presses the chord in the main window, focused first.
bool press_shortcut_in_main_window()
{
    auto const command = std::string("xdotool search --limit 1 --name '^") + kMainTitle + "$' windowfocus --sync key ctrl+shift+space";
    return std::system(command.c_str()) == 0;
}

std::string text_of(test_support::PageDriver& page, std::string const& body)
{
    auto answer = page.ask(body);
    if (!answer)
        return "(the page failed: " + answer.error() + ")";
    return answer->is_string() ? answer->get<std::string>() : answer->dump();
}

// Starts the recorder and waits until the program has heard that it waits
// (the page's own word is sent without waiting for its answer; this one is
// awaited, so the keys are let go of before the chord is pressed).
std::string start_recording(test_support::PageDriver& page)
{
    return text_of(page, R"JS(
await tab("settings");
const recorder = await until(() => document.querySelector('[aria-label="录制新的全局快捷键"]'), "recorder");
recorder.click();
await until(() => recorder.getAttribute("aria-pressed") === "true", "recording");
await window.__ZORVANE__.invoke("get_status", { shortcutRecorder: "waiting" });
return recorder.querySelector(".recorder__value").textContent;
)JS");
}

// Presses the chord until the program takes a press: its refusal shows on
// the overlay. A press the program does not take goes to the page, which
// no longer records.
bool the_shortcut_works_again()
{
    return test_support::wait_until([] {
        return press_shortcut_in_main_window() && test_support::wait_until([] { return overlay_visible(); }, std::chrono::seconds(2));
    }, std::chrono::seconds(60));
}

void drive(test_support::PageDriver& page)
{
    ASSERT_TRUE(page.wait_for_page()) << "the main page never listened for the status";

    EXPECT_EQ(start_recording(page), "正在等待按键…");
    ASSERT_TRUE(press_shortcut_in_main_window());
    // The chord went to the page, not to the program's grab.
    auto const recorded = text_of(page, R"JS(
const message = await until(() => {
  const shown = document.querySelector(".recorder-message")?.textContent ?? "";
  return shown.startsWith("已录制") ? shown : null;
}, "recorded chord");
const recorder = document.querySelector('[aria-label="录制新的全局快捷键"]');
return message + " | " + recorder.getAttribute("aria-pressed");
)JS");
    EXPECT_TRUE(recorded.starts_with("已录制 ")) << recorded;
    EXPECT_NE(recorded.find("Space，保存后全局生效。 | false"), std::string::npos) << recorded;
    EXPECT_FALSE(overlay_visible()) << "the program took the chord as well";

    // The recorder has ended: the program has its keys back.
    ASSERT_TRUE(the_shortcut_works_again()) << "the shortcut never worked again after the recorder ended";
    auto const message = text_of(page, R"JS(return (await window.__ZORVANE__.invoke("get_status", {})).message;)JS");
    EXPECT_EQ(message, kModelMissing);
    ASSERT_TRUE(test_support::wait_until([] { return !overlay_visible(); })) << "the refusal stayed on the overlay";

    // A page reloaded while the recorder waits says nothing more: once its
    // last word runs out, the shortcut works again.
    EXPECT_EQ(start_recording(page), "正在等待按键…");
    page.run("setTimeout(() => location.reload(), 0); return true;");
    EXPECT_TRUE(the_shortcut_works_again()) << "the shortcut stayed suspended after the page went";
}

TEST(ShortcutRecorderEndToEnd, TheRecorderGetsTheChordAndTheShortcutComesBack)
{
    test_support::ScratchHome home;
    ::unsetenv("ZORVANE_MODEL_PATH");
    auto status = test_support::run_app_driven_by([&](platform::GtkShell& shell) {
        test_support::PageDriver page(shell);
        drive(page);
    });
    EXPECT_EQ(status, 0);
}

}

// A dictation with the ChatGPT refiner chosen, in the application as `main`
// starts it, when the browser it starts exits at once with a reason on its
// standard error (as Chromium does when it runs as root without a
// sandbox): the dictation ends soon with a text, the user reads the
// browser's own reason rather than a time-out, the browser leaves no
// zombie, and the progress never claims that a message was sent. The
// stand-in worker over an installed model, a private sound server fed with
// espeak-ng speech, the page's own buttons.
#include <gtest/gtest.h>

#include "support/chatgpt_test_browser.h"
#include "support/dictation_setup.h"
#include "support/file_contents.h"
#include "support/page_dictation.h"
#include "support/process_watch.h"
#include "support/scratch_home.h"
#include "support/wait_until.h"

#include <cstdlib>
#include <sys/stat.h>

namespace {

using nlohmann::json;

constexpr char const* kRecognised = "我们明天上午十点开会";
constexpr char const* kBrowserReason = "Running as root without --no-sandbox is not supported. See https://crbug.com/638180.";

// Follows the dictation from the stop until the session has left
// transcribing and rewriting, reading the page's text and the status every
// 50 ms; answers the last status and whether any page text or status
// claimed a sent message. The limit is well below the browser's 20-second
// start-up wait, so a launch that waits it out fails here.
constexpr char const* kFollowTheStop = R"JS(
const deadline = Date.now() + 15000;
let claimed = [];
let status = null;
const look = async () => {
  status = await window.__ZORVANE__.invoke('get_status', {});
  const text = document.body.innerText;
  if (text.includes("消息已发出")) claimed.push(text);
  if (status.refinementProgress?.messageSentSeconds != null) claimed.push(JSON.stringify(status.refinementProgress));
};
await look();
while (Date.now() < deadline && ["recording", "transcribing", "rewriting"].includes(status.sessionState)) {
  await new Promise((resolve) => setTimeout(resolve, 50));
  await look();
}
await settle();
await look();
return {
  state: status.sessionState,
  message: status.message,
  warning: status.latestResult?.refinementWarning ?? null,
  text: status.latestResult?.text ?? null,
  progressError: status.refinementProgress?.error ?? null,
  page: document.body.innerText,
  claimed: claimed.slice(0, 3),
};
)JS";

TEST(BrowserExitEndToEnd, ADictationWithABrowserThatExitsAtOnceShowsTheBrowsersReasonSoon)
{
    ASSERT_NE(std::getenv("ZORVANE_TEST_MIC_FIFO"), nullptr) << "run under tests/support/with-pulseaudio.sh";
    test_support::ScratchHome home;
    ASSERT_FALSE(home.path().empty());
    test_support::set_up_dictation_app(home, kRecognised, { .refiner = desktop::TextRefinerProvider::ChatGptWeb });

    // The "browser": a program that says why it cannot run and exits 1.
    auto const browser = home.path() / "refusing-browser";
    test_support::write_file(browser, std::string("#!/bin/sh\necho 'starting' >&2\necho '") + kBrowserReason + "' >&2\nexit 1\n");
    ::chmod(browser.c_str(), 0755);
    ::setenv("ZORVANE_BROWSER_PATH", browser.c_str(), 1);
    ::setenv("ZORVANE_CHATGPT_DEBUG_PORT", std::to_string(test_support::free_loopback_port()).c_str(), 1);

    json followed;
    json browser_card;
    auto status = test_support::run_app_driven_by([&](platform::GtkShell& shell) {
        test_support::PageDriver page(shell);
        ASSERT_TRUE(page.wait_for_page()) << "the main page never listened for the status";
        test_support::dictate_with_the_buttons(page);
        auto read = page.ask(kFollowTheStop);
        ASSERT_TRUE(read) << read.error();
        followed = *read;

        // The browser card reports how the start went: no longer offered
        // as an available system browser, and saying why.
        auto card = page.ask(R"JS(
await tab("refinement");
const card = await until(() => document.querySelector(".card.browser"), "browser card");
await until(() => !card.querySelector(".browser__message").textContent.includes("正在检查"), "the browser status");
return { badge: card.querySelector(".badge").textContent, name: card.querySelector(".browser__title").textContent, message: card.querySelector(".browser__message").textContent };
)JS");
        ASSERT_TRUE(card) << card.error();
        browser_card = *card;
    });
    ::unsetenv("ZORVANE_BROWSER_PATH");
    ::unsetenv("ZORVANE_CHATGPT_DEBUG_PORT");
    EXPECT_EQ(status, 0);

    // The dictation ended, with the recognised text, and the refinement's
    // warning carries the browser's own words, not a time-out.
    EXPECT_EQ(followed.value("state", ""), "completed") << followed.dump();
    EXPECT_EQ(followed.value("text", ""), kRecognised) << followed.dump();
    std::string const warning = followed.value("warning", "");
    EXPECT_NE(warning.find("受控浏览器启动后随即退出"), std::string::npos) << followed.dump();
    EXPECT_NE(warning.find(kBrowserReason), std::string::npos) << followed.dump();
    EXPECT_EQ(warning.find("超时"), std::string::npos) << followed.dump();
    // What the user reads on the page says it too.
    EXPECT_NE(followed.value("page", "").find("Running as root without --no-sandbox is not supported"), std::string::npos)
        << followed.dump();
    // Nothing was sent, and nothing said so.
    EXPECT_TRUE(followed["claimed"].empty()) << followed.dump();
    EXPECT_EQ(browser_card.value("badge", ""), "需要准备") << browser_card.dump();
    EXPECT_EQ(browser_card.value("name", ""), "尚无可用浏览器") << browser_card.dump();
    std::string const card_message = browser_card.value("message", "");
    EXPECT_TRUE(card_message.starts_with("系统浏览器 refusing-browser 上次未能启动：受控浏览器启动后随即退出")) << browser_card.dump();
    EXPECT_NE(card_message.find(kBrowserReason), std::string::npos) << browser_card.dump();
    // The browser was reaped.
    EXPECT_EQ(test_support::zombie_children(), 0);
}

}

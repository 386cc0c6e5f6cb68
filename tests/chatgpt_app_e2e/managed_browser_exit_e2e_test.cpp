// The browser the application installs for the ChatGPT refiner, when it
// exits at once: the application as `main` starts it downloads it from a
// loopback HTTPS download service through the refinement tab's own button,
// a dictation with the ChatGPT refiner starts it, and the browser card then
// tells that the installed browser did not start and why, instead of
// "ready"; its download button installs it anew, and a new browser is
// ready again. The stand-in worker over an installed model, a private
// sound server fed with espeak-ng speech, the page's own buttons.
#include <gtest/gtest.h>

#include "support/browser_archives.h"
#include "support/chatgpt_test_browser.h"
#include "support/dictation_setup.h"
#include "support/file_contents.h"
#include "support/hub_server.h"
#include "support/page_dictation.h"
#include "support/process_watch.h"
#include "support/scratch_home.h"
#include "support/wait_until.h"

#include <cstdlib>

namespace {

using nlohmann::json;

constexpr char const* kRecognised = "我们明天上午十点开会";
constexpr char const* kBrowserReason = "chrome: error while loading shared libraries: libnss3.so: cannot open shared object file";
// Where the loopback service keeps the manifest and the archive.
constexpr char const* kServedPath = "/o/n/resolve/r/";
constexpr char const* kArchiveName = "chrome-linux64.zip";

// The browser card of the refinement tab, once it has its status, and the
// label of its one action button.
constexpr char const* kReadCard = R"JS(
await tab("refinement");
const card = await until(() => document.querySelector(".card.browser"), "browser card");
await until(() => !card.querySelector(".browser__message").textContent.includes("正在检查"), "the browser status");
await settle();
return {
  badge: card.querySelector(".badge").textContent,
  name: card.querySelector(".browser__title").textContent,
  message: card.querySelector(".browser__message").textContent,
  action: [...card.querySelectorAll("button")].map((b) => b.textContent.trim()).join(" | "),
};
)JS";

// Starts the download from the card and waits until the card says the
// browser is ready.
constexpr char const* kDownloadFromTheCard = R"JS(
await tab("refinement");
const card = await until(() => document.querySelector(".card.browser"), "browser card");
(await until(() => [...card.querySelectorAll("button")].find((b) => b.textContent.includes("下载内置 Chromium") && !b.disabled), "the download button")).click();
await until(() => card.querySelector(".badge").textContent === "内置已就绪", "the installed browser");
return { badge: card.querySelector(".badge").textContent, message: card.querySelector(".browser__message").textContent };
)JS";

// Follows the dictation from the stop until the session has left
// transcribing and rewriting; answers the last status.
constexpr char const* kFollowTheStop = R"JS(
const deadline = Date.now() + 45000;
let status = await window.__ZORVANE__.invoke('get_status', {});
while (Date.now() < deadline && ["recording", "transcribing", "rewriting"].includes(status.sessionState)) {
  await new Promise((resolve) => setTimeout(resolve, 50));
  status = await window.__ZORVANE__.invoke('get_status', {});
}
return { state: status.sessionState, text: status.latestResult?.text ?? null, warning: status.latestResult?.refinementWarning ?? null };
)JS";

TEST(ManagedBrowserExitEndToEnd, TheBrowserCardSaysTheInstalledBrowserDidNotStartUntilItIsInstalledAnew)
{
    ASSERT_NE(std::getenv("ZORVANE_TEST_MIC_FIFO"), nullptr) << "run under tests/support/with-pulseaudio.sh";
    test_support::ScratchHome home;
    ASSERT_FALSE(home.path().empty());
    test_support::set_up_dictation_app(home, kRecognised, { .refiner = desktop::TextRefinerProvider::ChatGptWeb });

    // The download service, with an archive whose browser says why it
    // cannot run and exits 1.
    auto const certificate = test_support::make_loopback_certificate(home.path());
    ASSERT_TRUE(certificate);
    auto const files = home.path() / "served";
    std::filesystem::create_directories(files);
    auto server = test_support::HubServer::start(files, home.path(), test_support::HubServer::Tls { certificate->certificate, certificate->key });
    ASSERT_NE(server, nullptr);
    std::string const prefix = server->endpoint() + kServedPath;
    test_support::write_file(files / "manifest.json", test_support::manifest_json("140.0.7339.80", { { "linux64", prefix + kArchiveName } }));
    ASSERT_TRUE(test_support::make_archive(files / kArchiveName,
        test_support::browser_entries(std::string("#!/bin/sh\necho '") + kBrowserReason + "' >&2\nexit 127\n")));
    ::setenv("ZORVANE_BROWSER_RUNTIME_MANIFEST_URL", (prefix + "manifest.json").c_str(), 1);
    ::setenv("ZORVANE_BROWSER_RUNTIME_DOWNLOAD_PREFIX", prefix.c_str(), 1);
    ::setenv("ZORVANE_BROWSER_RUNTIME_CA_FILE", certificate->certificate.c_str(), 1);
    // The installed browser is the one started, not one the environment names.
    ::unsetenv("ZORVANE_BROWSER_PATH");
    ::setenv("ZORVANE_CHATGPT_DEBUG_PORT", std::to_string(test_support::free_loopback_port()).c_str(), 1);

    json installed_card;
    json followed;
    json failed_card;
    json reinstalled_card;
    auto status = test_support::run_app_driven_by([&](platform::GtkShell& shell) {
        test_support::PageDriver page(shell);
        ASSERT_TRUE(page.wait_for_page()) << "the main page never listened for the status";
        auto installed = page.ask(kDownloadFromTheCard);
        ASSERT_TRUE(installed) << installed.error();
        installed_card = *installed;

        test_support::dictate_with_the_buttons(page);
        auto read = page.ask(kFollowTheStop);
        ASSERT_TRUE(read) << read.error();
        followed = *read;

        auto card = page.ask(kReadCard);
        ASSERT_TRUE(card) << card.error();
        failed_card = *card;

        // The card's own remedy: a new download replaces the browser.
        auto again = page.ask(kDownloadFromTheCard);
        ASSERT_TRUE(again) << again.error();
        reinstalled_card = *again;
    });
    for (char const* name : { "ZORVANE_BROWSER_RUNTIME_MANIFEST_URL", "ZORVANE_BROWSER_RUNTIME_DOWNLOAD_PREFIX", "ZORVANE_BROWSER_RUNTIME_CA_FILE",
             "ZORVANE_CHATGPT_DEBUG_PORT" })
        ::unsetenv(name);
    EXPECT_EQ(status, 0);

    EXPECT_EQ(installed_card.value("message", "").find("上次未能启动"), std::string::npos) << installed_card.dump();
    // The dictation ended with its text, and the refinement's warning
    // carries the installed browser's own words.
    EXPECT_EQ(followed.value("state", ""), "completed") << followed.dump();
    EXPECT_EQ(followed.value("text", ""), kRecognised) << followed.dump();
    std::string const warning = followed.value("warning", "");
    EXPECT_NE(warning.find(kBrowserReason), std::string::npos) << followed.dump();

    // The card no longer says the installed browser is ready, and says why.
    EXPECT_EQ(failed_card.value("badge", ""), "需要准备") << failed_card.dump();
    EXPECT_EQ(failed_card.value("name", ""), "尚无可用浏览器") << failed_card.dump();
    std::string const card_message = failed_card.value("message", "");
    EXPECT_TRUE(card_message.starts_with("Zorvane 内置 Chrome for Testing 上次未能启动：受控浏览器启动后随即退出")) << failed_card.dump();
    EXPECT_NE(card_message.find(kBrowserReason), std::string::npos) << failed_card.dump();
    EXPECT_NE(failed_card.value("action", "").find("下载内置 Chromium"), std::string::npos) << failed_card.dump();

    // Installed anew, the browser has not failed a start yet.
    EXPECT_EQ(reinstalled_card.value("message", "").find("上次未能启动"), std::string::npos) << reinstalled_card.dump();
    EXPECT_EQ(server->requests_for(kArchiveName).size(), 2u);
    EXPECT_EQ(test_support::zombie_children(), 0);
}

}

// The ChatGPT refiner from the refinement tab of the application as `main`
// starts it, its data in scratch directories, ZORVANE_CHATGPT_SITE_URL
// naming the fake chat site and ZORVANE_CHATGPT_DEBUG_PORT a free port. A
// driver thread acts as the user: it opens the login window on a page that
// is not logged in, logs in there (the page reloaded, now with its
// composer), and sends the bridge test. It reads the outcome in the page:
// the engine's status line, the toast, the test's result.
#include <gtest/gtest.h>

#include "desktop/repository/repository_file.h"
#include "desktop/repository/settings.h"
#include "support/browser_processes.h"
#include "support/chatgpt_test_browser.h"
#include "support/in_process_app.h"
#include "support/file_contents.h"
#include "support/page_driver.h"
#include "support/scratch_home.h"

#include <cstdlib>

namespace {

using nlohmann::json;

constexpr char const* kAnswer = "我们明天上午十点开会，讨论 Zorvane 的整理链路。";

// Keeps the title of every toast the window shows, for as short a time as
// it shows it.
constexpr char const* kRecordToasts = R"JS(
window.__toastsSeen = [];
const keep = () => {
  for (const title of document.querySelectorAll(".toast__title"))
    if (!window.__toastsSeen.includes(title.textContent)) window.__toastsSeen.push(title.textContent);
};
new MutationObserver(keep).observe(document.body, { childList: true, characterData: true, subtree: true });
keep();
)JS";

// What the refinement tab and the window show of the bridge (the toasts
// since they were first recorded).
constexpr char const* kReadBridge = R"JS(
const text = (selector) => document.querySelector(selector)?.textContent ?? "";
return {
  status: text(".engine__status"),
  toasts: window.__toastsSeen ?? [],
  result: text(".test-result__text"),
  latency: text(".test-result__time"),
};
)JS";

// Clicks "登录 ChatGPT" and waits until the command has answered: the
// button showed that it was opening and is idle again.
constexpr char const* kClickLoginAndWait = R"JS(
const login = await until(enabledButton("登录 ChatGPT"), "the login button");
let opening = false;
const observer = new MutationObserver(() => { if (login.textContent.includes("正在打开")) opening = true; });
observer.observe(login, { childList: true, characterData: true, subtree: true });
login.click();
await until(() => opening && login.textContent.trim() === "登录 ChatGPT" && !login.disabled, "the login window's answer");
observer.disconnect();
await settle();
)JS";

json read_bridge(test_support::PageDriver& page)
{
    auto shown = page.ask(kReadBridge);
    return shown ? *shown : json::object();
}

// Waits until the tab shows what `done` looks for; the last view seen.
std::pair<bool, json> wait_for_bridge(test_support::PageDriver& page, std::function<bool(json const&)> const& done)
{
    json shown;
    bool const held = test_support::wait_until([&] {
        shown = read_bridge(page);
        return done(shown);
    }, std::chrono::seconds(90));
    return { held, shown };
}

void drive(test_support::PageDriver& page, test_support::FakeChatSite& site, std::uint16_t port)
{
    ASSERT_TRUE(page.wait_for_page()) << "the main page never listened for the status";
    page.run(kRecordToasts);
    page.run(R"JS(await tab("refinement");)JS");

    // The login window on a page that is not logged in stays open.
    // On a loaded machine the browser's first start may take longer than
    // the window's 12 s; the user then clicks again, and the window that
    // came up meanwhile is used, as many times as the limit that only
    // bounds a fault leaves room for.
    ASSERT_TRUE(site.set_scenario({ { "preset", "loggedOut" } }));
    constexpr char const* kWindowOpen = "ChatGPT 专用窗口已打开；请完成登录，然后回到 Zorvane 再检查一次。";
    json after_open = json::object();
    (void)test_support::wait_until([&] {
        page.run(kClickLoginAndWait);
        after_open = read_bridge(page);
        return after_open.value("status", "") == kWindowOpen;
    }, std::chrono::seconds(180));
    ASSERT_EQ(after_open.value("status", ""), kWindowOpen) << after_open.dump();

    // The user logs in there: the monitor closes the window and says so,
    // in the status and then in a toast (the status event goes out first).
    ASSERT_TRUE(site.set_scenario(json::object()));
    ASSERT_TRUE(test_support::ChatTabs::reload(port, site.host()));
    auto [logged_in, after_login] = wait_for_bridge(page, [](json const& shown) {
        return shown.value("status", "") == "ChatGPT 已登录；后续整理将在后台复用这份登录状态。"
            && shown.contains("toasts") && std::ranges::find(shown.at("toasts"), "登录成功") != shown.at("toasts").end();
    });
    ASSERT_TRUE(logged_in) << after_login.dump();

    // The bridge test refines the fixed text in the background browser.
    ASSERT_TRUE(site.set_scenario({ { "answer", kAnswer } }));
    page.click("发送整理测试");
    auto [tested, after_test] = wait_for_bridge(page, [](json const& shown) { return shown.value("result", "") == kAnswer; });
    ASSERT_TRUE(tested) << after_test.dump();
    EXPECT_FALSE(after_test.value("latency", "").empty());
    auto const prompts = site.prompts();
    ASSERT_FALSE(prompts.empty());
    EXPECT_NE(prompts.back().find("嗯那个我们明天明天上午十点开会然后讨论 Zorvane 的整理链路"), std::string::npos);
}

TEST(ChatGptEndToEnd, TheRefinementTabsLoginWindowAndBridgeTestAgainstTheChatSite)
{
    test_support::ScratchHome home;
    ASSERT_FALSE(home.path().empty());
    test_support::FakeChatSite site;
    ASSERT_TRUE(site.failure().empty()) << site.failure();
    ASSERT_NE(std::getenv("ZORVANE_BROWSER_PATH"), nullptr);

    auto settings = desktop::Settings::defaults();
    settings.textRefinerProvider = desktop::TextRefinerProvider::ChatGptWeb;
    desktop::RepositoryFile file;
    file.settings = settings;
    std::filesystem::create_directories(home.data_dir());
    test_support::write_file(home.data_dir() / desktop::kDataFileName, *desktop::write_repository_file(file));

    auto const port = test_support::free_loopback_port();
    ::setenv("ZORVANE_CHATGPT_SITE_URL", site.url("/").c_str(), 1);
    ::setenv("ZORVANE_CHATGPT_DEBUG_PORT", std::to_string(port).c_str(), 1);

    auto status = test_support::run_app_driven_by([&](platform::GtkShell& shell) {
        test_support::PageDriver page(shell);
        drive(page, site, port);
    });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(test_support::processes_left_mentioning(home.data_dir().string(), std::chrono::seconds(60)).empty())
        << "the application's browser went with it";
    test_support::kill_processes_mentioning(home.data_dir().string());
    ::unsetenv("ZORVANE_CHATGPT_SITE_URL");
    ::unsetenv("ZORVANE_CHATGPT_DEBUG_PORT");
}

}

// The ChatGPT refiner where the application uses it: the completion step
// of a dictation, the dictation's cancel, and the ChatGPT commands, with
// the real refiner driving Debian's Chromium against the fake chat site.
// The shell, clipboard, keys and microphone are the fakes; the worker is
// the real stand-in.
#include "desktop/chatgpt_bridge/cdp_client.h"
#include "desktop/chatgpt_bridge/devtools_url.h"
#include "desktop/commands/chatgpt_commands.h"
#include "desktop/completion/cancelled_dictation.h"
#include "desktop/dictation/dictation_steps.h"
#include "desktop/records/app_toast.h"
#include "desktop/refinement/chatgpt_web_refiner.h"
#include "support/browser_processes.h"
#include "support/chatgpt_test_browser.h"
#include "support/dictation_fixture.h"
#include "support/fake_chat_site.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <thread>

namespace desktop {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr char const* kSpoken = "今天 天气 很好";
constexpr char const* kRefined = "今天天气很好。";

bool eventually(std::function<bool()> const& done, std::chrono::seconds limit = 60s)
{
    auto const until = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() >= until)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

class ChatGptFlow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(std::getenv("ZORVANE_BROWSER_PATH"), nullptr);
        ASSERT_TRUE(site.failure().empty()) << site.failure();
        ::unsetenv("DISPLAY");
        // The toasts go to the main window.
        f.app.shell.add_window_for_testing("main");
        f.worker.text(kSpoken);
        auto chatgpt = test_support::chatgpt_test_config(profile(), site);
        // Every case here succeeds at the page: the program's own waits
        // cost nothing and hold on a loaded machine.
        chatgpt.page_waits = {};
        f.real_refiners = RefinementPipelineConfig { .app_server = { .program = "/nonexistent/codex" }, .chatgpt = chatgpt };
        auto settings = Settings::defaults();
        settings.textRefinerProvider = TextRefinerProvider::ChatGptWeb;
        f.start(settings);
        f.give_microphone();
    }

    void TearDown() override
    {
        if (f.state)
            f.state->refinement_pipeline.shutdown_all();
        test_support::kill_processes_mentioning(profile().string());
    }

    std::filesystem::path profile() const { return f.app.data_dir() / "chatgpt-browser-profile"; }
    std::uint16_t port() const { return f.state->refinement_pipeline.config().chatgpt.debug_port; }

    std::vector<nlohmann::json> toasts() const
    {
        std::vector<nlohmann::json> found;
        for (auto const& event : f.app.shell.events_named(kToastEvent))
            found.push_back(event.payload);
        return found;
    }

    // The user finishes the login in the window: the page is reloaded and
    // now shows the composer.
    void log_in_in_the_window()
    {
        ASSERT_TRUE(site.set_scenario(nlohmann::json::object()));
        ASSERT_TRUE(test_support::ChatTabs::reload(port(), site.host()));
    }

    test_support::FakeChatSite site;
    dictation_test::DictationFixture f;
};

TEST_F(ChatGptFlow, ADictationIsRefinedByThePageCopiedPastedAndKept)
{
    ASSERT_TRUE(site.set_scenario({ { "answer", kRefined } }));
    ASSERT_TRUE(begin_dictation(f.app.shell, *f.state, FromShortcut::Yes));
    f.speak(1.0);
    auto finished = finish_dictation(f.app.shell, *f.state, FromShortcut::Yes);
    ASSERT_TRUE(finished) << finished.error();
    ASSERT_TRUE(finished->latestResult);
    EXPECT_EQ(finished->latestResult->recognition.finalText, kRefined);
    EXPECT_EQ(finished->latestResult->recognition.refinementProvider, TextRefinerProvider::ChatGptWeb);
    EXPECT_TRUE(finished->latestResult->recognition.semanticRefined);
    EXPECT_EQ(finished->latestResult->refinementWarning, std::nullopt);
    EXPECT_EQ(f.app.clipboard->text_for_testing(), kRefined);
    EXPECT_EQ(finished->insertion->state, InsertionState::Pasted);
    ASSERT_TRUE(finished->refinementProgress);
    EXPECT_TRUE(finished->refinementProgress->messageSentSeconds);
    EXPECT_TRUE(finished->refinementProgress->zorvaneCompletedSeconds);
    auto const history = f.history();
    ASSERT_EQ(history.size(), 1U);
    EXPECT_EQ(history[0].recognition.finalText, kRefined);
    EXPECT_EQ(history[0].recognition.refinementProvider, TextRefinerProvider::ChatGptWeb);
    ASSERT_FALSE(site.prompts().empty());
    EXPECT_NE(site.prompts().back().find(kSpoken), std::string::npos) << "the page was asked to refine the cleaned text";
}

TEST_F(ChatGptFlow, ACancelDuringTheTurnEndsItAndKeepsNothing)
{
    // The answer would come long after the refinement's deadline, whose
    // end would still keep the dictation with its text: only the cancel
    // ends it keeping nothing.
    ASSERT_TRUE(site.set_scenario({ { "answerDelayMs", 600000 } }));
    ASSERT_TRUE(begin_dictation(f.app.shell, *f.state, FromShortcut::Yes));
    f.speak(1.0);
    auto finishing = std::async(std::launch::async, [&] { return finish_dictation(f.app.shell, *f.state, FromShortcut::Yes); });
    ASSERT_TRUE(eventually([&] { return !site.prompts().empty(); })) << "the prompt reached the page";
    ASSERT_TRUE(request_dictation_cancel(f.app.shell, *f.state));
    (void)finishing.get();
    ASSERT_TRUE(eventually([&] { return f.status().sessionState == core::SessionState::Idle; }));
    EXPECT_EQ(f.status().message, kDictationCancelledText);
    EXPECT_FALSE(f.app.shell.events_named("zorvane://cancel-requested").empty()) << "the overlay learns of the cancel";
    EXPECT_EQ(f.app.clipboard->text_for_testing(), std::nullopt);
    EXPECT_TRUE(f.history().empty());
    EXPECT_TRUE(f.recordings().empty());
}

TEST_F(ChatGptFlow, TheLoginWindowsMonitorNoticesTheLoginClosesTheWindowAndSaysSo)
{
    ASSERT_TRUE(site.set_scenario({ { "preset", "loggedOut" } }));
    // On a loaded machine the browser's first start can take longer than
    // the window's 12 s; the user then clicks again, a little later each
    // time, for as long as the limit that only bounds a fault.
    auto const until = Clock::now() + 120s;
    auto opened = open_chatgpt_bridge(f.app.shell, *f.state);
    for (int again = 0; !opened && Clock::now() < until; ++again) {
        std::this_thread::sleep_for(std::chrono::seconds(1 + std::min(again, 4)));
        opened = open_chatgpt_bridge(f.app.shell, *f.state);
    }
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_FALSE(opened->textRefinerAvailable);
    EXPECT_EQ(opened->textRefinerMessage, kChatGptLoginWindowOpenText);
    EXPECT_TRUE(f.state->login_monitor_running.load());
    EXPECT_TRUE(toasts().empty());

    log_in_in_the_window();
    ASSERT_TRUE(eventually([&] { return !toasts().empty(); })) << "the monitor saw the composer";
    EXPECT_EQ(toasts().front()["title"], "登录成功");
    EXPECT_FALSE(f.state->login_monitor_running.load());
    EXPECT_TRUE(f.status().textRefinerAvailable);
    EXPECT_EQ(f.status().message, "ChatGPT 登录成功，登录窗口已自动关闭。");
    EXPECT_TRUE(eventually([&] { return !fetch_devtools_url(port()); })) << "the login window was closed";
}

TEST_F(ChatGptFlow, TheBridgeTestAnswersItsTextAndLatencyAndLogoutClearsTheLogin)
{
    ASSERT_TRUE(site.set_scenario({ { "answer", "我们明天上午十点开会，讨论 Zorvane 的整理链路。" } }));
    auto tested = test_chatgpt_bridge(f.app.shell, *f.state);
    ASSERT_TRUE(tested) << tested.error();
    EXPECT_EQ(tested->text, "我们明天上午十点开会，讨论 Zorvane 的整理链路。");
    EXPECT_GT(tested->latencySeconds, 0.0);
    EXPECT_EQ(f.status().message, "Zorvane 已读取并校验整理结果。");
    ASSERT_TRUE(std::filesystem::exists(profile()));

    auto logout = logout_chatgpt_bridge(f.app.shell, *f.state);
    ASSERT_TRUE(logout) << logout.error();
    EXPECT_FALSE(logout->textRefinerAvailable);
    EXPECT_EQ(logout->textRefinerMessage, "ChatGPT 已退出登录；下次使用订阅对话整理前请重新登录。");
    EXPECT_EQ(logout->message, "已清除 Zorvane 专用浏览器中的 ChatGPT 登录状态。");
    EXPECT_FALSE(std::filesystem::exists(profile()));
    EXPECT_FALSE(fetch_devtools_url(port()));
    EXPECT_TRUE(test_support::processes_left_mentioning(profile().string(), 60s).empty());
    EXPECT_EQ(toasts().back()["title"], "已退出登录");
}

}
}

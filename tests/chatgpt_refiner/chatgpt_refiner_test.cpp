// The ChatGPT refiner as the completion step and the ChatGPT commands use
// it, in Debian's Chromium against the fake chat site: every case builds a
// refiner of its own (its own port, profile and headless browser) and
// drives it through its public operations only.
#include "desktop/chatgpt_bridge/devtools_url.h"
#include "desktop/chatgpt_bridge/login_wait.h"
#include "desktop/chatgpt_bridge/refinement_prompt.h"
#include "desktop/chatgpt_bridge/turn_failures.h"
#include "desktop/refinement/chatgpt_web_refiner.h"

#include "support/browser_processes.h"
#include "support/chatgpt_test_browser.h"
#include "support/fake_chat_site.h"
#include "support/refiner_printers.h"
#include "support/scratch_directory.h"

#include "core/child_process.h"
#include "support/deadline.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fmt/format.h>
#include <filesystem>
#include <future>
#include <thread>

namespace desktop {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// refine() sends this as the text to tidy, and a successful case expects it back as the answer, so
// the prompt and the result are both checked against this one value.
std::string const kSource = "嗯那个我们明天明天上午十点开会";

using test_support::in;

// Answering means that a DevTools address could be read from the port, so a free port and a
// browser that is not up yet both give false.
bool port_answers(std::uint16_t port) { return fetch_devtools_url(port).has_value(); }

// Until the port no longer answers, or `wait` has passed.
bool port_released(std::uint16_t port, std::chrono::milliseconds wait)
{
    auto const until = in(wait);
    while (port_answers(port)) {
        // The clock is looked at only after a probe has found the port still answering, so even a
        // zero wait probes once, and a slow probe can run past the limit.
        if (Clock::now() >= until)
            return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// Calls `done` on the calling thread, at once and then every 50 ms, so it must bear being
// repeated. The default of 60 s only bounds a fault; a condition that already holds returns
// without a pause.
bool eventually(std::function<bool()> const& done, std::chrono::milliseconds wait = 60s)
{
    auto const until = in(wait);
    while (!done()) {
        if (Clock::now() >= until)
            return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// A Chromium of another program on the port, with a profile of its own.
class ForeignBrowser {
public:
    // Starts the browser directly instead of through the refiner, which therefore did not launch
    // it although it sits on the refiner's port. The constructor returns once the DevTools address
    // can be read or 90 s have passed; a case must assert running() before it relies on the
    // browser.
    ForeignBrowser(std::uint16_t port, fs::path const& profile)
        : m_profile(profile.string())
    {
        fs::create_directories(profile);
        auto spawned = core::ChildProcess::spawn({
            .program = std::getenv("ZORVANE_BROWSER_PATH"),
            .arguments = { "--headless=new", "--no-first-run", "--disable-background-networking", "--remote-debugging-address=127.0.0.1",
                fmt::format("--remote-debugging-port={}", port), fmt::format("--user-data-dir={}", m_profile), "about:blank" },
            .stdin_mode = core::Stdio::Discarded,
            .stdout_mode = core::Stdio::Discarded,
            .stderr_mode = core::Stdio::Discarded,
        });
        // After a failed spawn m_child stays empty. The line below then skips its 90 s wait, and
        // the destructor has no child to kill.
        if (spawned)
            m_child = std::move(*spawned);
        m_running = m_child && read_devtools_url_cancellable(port, in(90s), {}).has_value();
    }
    ~ForeignBrowser()
    {
        if (m_child)
            (void)m_child->kill_and_wait();
        // Chromium runs as several processes; this catches those that use the profile and outlive
        // the one spawned here.
        test_support::kill_processes_mentioning(m_profile);
    }

    bool running() const { return m_running; }

private:
    std::string m_profile;
    std::optional<core::ChildProcess> m_child;
    // Set once by the constructor: it tells that the browser came up, not that it is still up. The
    // cases ask port_answers() for the latter.
    bool m_running { false };
};

// Gives each case its own scratch directory and fake site. The refiner is not built here: a case
// calls refiner() first, because port(), refine(), open_login_window() and with_bridge() all use
// m_refiner without looking whether it is there.
class ChatGptRefinerInBrowser : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the case's body from running, so ForeignBrowser can use
        // the variable without a check of its own.
        ASSERT_NE(std::getenv("ZORVANE_BROWSER_PATH"), nullptr);
        ASSERT_TRUE(site.failure().empty()) << site.failure();
        // Visible windows would need a display; the wrapper runs the
        // browser headless without one.
        ::unsetenv("DISPLAY");
    }

    void TearDown() override
    {
        // A successful refinement leaves its browser running. The refiner goes first, while the
        // profile and the site still exist, and the sweep then ends what is left of the browser
        // before the fixture's members are destroyed.
        m_refiner.reset();
        test_support::kill_processes_mentioning(profile().string());
    }

    // One path with three uses: the refiner's configuration, the key by which leftover processes
    // are found, and the directory a logout has to remove.
    fs::path profile() const { return scratch.path() / "data" / "chatgpt-browser-profile"; }

    // Builds the case's refiner without starting a browser. `adjust` runs after the test defaults
    // are filled in and before the refiner is constructed, so what it sets wins. The reference
    // points into m_refiner and ends with the next call or with TearDown.
    ChatGptWebRefiner& refiner(std::function<void(ChatGptBridgeConfig&)> const& adjust = {})
    {
        auto config = test_support::chatgpt_test_config(profile(), site);
        if (adjust)
            adjust(config);
        m_refiner.emplace(std::move(config), "GPT-5.6 Sol", "极速");
        return *m_refiner;
    }

    // Known as soon as the refiner is built, so a case can put a foreign browser on the port
    // before the first refinement.
    std::uint16_t port() const { return m_refiner->port(); }

    // The login window, looked at again as its message asks the user to:
    // on a loaded machine the first look may come before the page has
    // loaded, or the browser's start may take the whole 12 s. The user
    // comes back a little later each time, as a user would, for as long as
    // the generous limit that only bounds a fault: however many looks a
    // slow page load takes.
    Result<RefinerSessionStatus, RefinerError> open_login_window(bool until_ready = false)
    {
        auto const until = in(120s);
        auto opened = m_refiner->open_interactive();
        // Looks again after a failure and, with `until_ready`, also after a status that is not
        // ready. The pauses grow by a second from 1 s to 5 s and then stay there: `again` = 0
        // gives 1 s, 4 and above give 5 s. When the limit passes, the last result is returned as
        // it is, for the case to judge.
        for (int again = 0; (!opened || (until_ready && !opened->ready)) && Clock::now() < until; ++again) {
            std::this_thread::sleep_for(std::chrono::seconds(1 + std::min(again, 4)));
            opened = m_refiner->open_interactive();
        }
        return opened;
    }

    // Blocks until the refinement has ended, so a case that wants to cancel it runs this through
    // std::async. The progress callback writes through the raw `stages` pointer, which must stay
    // valid for the whole call.
    Result<RefinerResult, RefinerError> refine(std::vector<RefinementStage>* stages = nullptr, CancelQuery cancelled = {})
    {
        RefinementRequest request { .text = kSource, .language = "Chinese" };
        if (stages)
            request.progress = [stages](RefinementProgressUpdate update) { stages->push_back(update.stage); };
        request.cancelled = std::move(cancelled);
        return m_refiner->refine(request);
    }

    template<typename Fn>
    auto with_bridge(Fn fn)
    {
        // The result of lock() is held until `fn` has returned. The plain `auto` return type
        // copies what `fn` gives back, so the caller keeps no reference into the bridge.
        auto bridge = m_refiner->bridge_for_testing().lock();
        return fn(**bridge);
    }

    // Events the page saw, from the first chat tab of the browser.
    nlohmann::json page_events()
    {
        auto tabs = test_support::ChatTabs::attach(port(), site.host());
        // No chat tab gives null, as does a failed evaluation below; count_events() takes both as
        // zero events.
        if (tabs.sessions.empty())
            return nullptr;
        auto events = tabs.client->evaluate(tabs.sessions.front(), "window.__fakeChat.events", in(10s));
        return events ? *events : nlohmann::json();
    }

    // Returns without waiting for the page to load, for the case where another thread is watching
    // the page anyway. The variant below is for cases that start a refinement next and need the
    // reloaded page in place.
    void reload_chat_tabs() { ASSERT_TRUE(test_support::ChatTabs::reload(port(), site.host())); }
    void reload_chat_tabs_and_wait() { ASSERT_TRUE(test_support::ChatTabs::reload_and_wait(port(), site.host())); }

    // An event without a "type" reads as an empty one and matches none of the types asked for. The
    // comparison adds 0 or 1.
    static std::size_t count_events(nlohmann::json const& events, std::string_view type)
    {
        std::size_t count = 0;
        if (events.is_array()) {
            for (auto const& event : events)
                count += event.value("type", "") == type;
        }
        return count;
    }

    test_support::ScratchDirectory scratch;
    test_support::FakeChatSite site;

private:
    // Declared last, so it is destroyed before the site and the scratch directory its browser
    // uses, even if TearDown has not emptied it.
    std::optional<ChatGptWebRefiner> m_refiner;
};

TEST_F(ChatGptRefinerInBrowser, ARefinementAppliesTheProfileOnceSendsThePromptAndReadsTheAnswer)
{
    auto& chatgpt = refiner();
    std::vector<RefinementStage> stages;
    auto first = refine(&stages);
    ASSERT_TRUE(first) << first.error().display_text();
    EXPECT_EQ(*first, (RefinerResult { .text = kSource, .model = std::nullopt, .model_fallback = false }));
    // The whole list is compared, so a retry or a repeated stage would fail the case as well.
    EXPECT_EQ(stages, (std::vector<RefinementStage> { RefinementStage::MessageSent, RefinementStage::FirstText, RefinementStage::GenerationFinished }));
    ASSERT_EQ(site.prompts().size(), 1U);
    // The last argument is false outside a project; the project case further down expects the
    // prompt built with true.
    EXPECT_EQ(site.prompts().back(), refinement_prompt(kSource, "Chinese", false));
    EXPECT_FALSE(chatgpt.is_active_for_testing());
    EXPECT_EQ(site.state()["profile"], (nlohmann::json { { "model", "GPT-5.6 Sol" }, { "effort", "极速" } })) << "the profile came before the first message";
    EXPECT_TRUE(with_bridge([](ChatGptBridge& bridge) { return bridge.message_sent && bridge.headless == true; }));

    // The browser stays for the next refinement, which does not pick the
    // profile again.
    auto const opened_before = count_events(page_events(), "pickerOpened");
    auto second = refine();
    ASSERT_TRUE(second) << second.error().display_text();
    EXPECT_EQ(site.prompts().size(), 2U);
    EXPECT_EQ(count_events(page_events(), "pickerOpened"), opened_before);
    EXPECT_EQ(with_bridge([](ChatGptBridge& bridge) { return bridge.conversation_turns; }), 0U) << "turns count only in a project";
}

TEST_F(ChatGptRefinerInBrowser, TheTurnsOutcomeDecidesBetweenRetryAndFailure)
{
    // One row for each outcome. `prompts` and `retries` count what this one refinement adds: a
    // retry sends the same prompt again, so a row with one retry has two prompts.
    struct Case {
        char const* preset;
        std::optional<std::string> failure; // none: success
        std::size_t prompts;
        std::size_t retries;
    };
    refiner();
    // "transientAlways" fails again after its retry and still stops at two prompts, so there is
    // one retry at most. "unusualActivity" is sent once and not repeated, and "sendDisabled" fails
    // before anything is sent.
    for (auto const& c : std::initializer_list<Case> {
             { "transientOnce", std::nullopt, 2, 1 },
             { "transientAlways", transient_generation_failure_message(true), 2, 1 },
             { "unusualActivity", unusual_activity_failure_message(), 1, 0 },
             { "sendDisabled", "ChatGPT 发送按钮没有就绪", 0, 0 },
         }) {
        SCOPED_TRACE(c.preset);
        // The site keeps the prompts of all rows, so each row looks only at its own share: the
        // first two rows leave 4 prompts, the third ends at 5, and 5 - 4 = 1 is compared.
        auto const prompts_before = site.prompts().size();
        ASSERT_TRUE(site.set_scenario({ { "preset", c.preset } }));
        // One browser serves every outcome: the chat tab of the one before
        // takes the new scenario with its reload.
        if (port_answers(port()))
            reload_chat_tabs_and_wait();
        std::vector<RefinementStage> stages;
        auto result = refine(&stages);
        if (c.failure) {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error(), RefinerError::engine(*c.failure));
        } else {
            ASSERT_TRUE(result) << result.error().display_text();
            EXPECT_EQ(result->text, kSource);
        }
        auto const prompts = site.prompts();
        ASSERT_EQ(prompts.size() - prompts_before, c.prompts);
        for (auto index = prompts_before; index < prompts.size(); ++index)
            EXPECT_EQ(prompts[index], refinement_prompt(kSource, "Chinese", false)) << "the same prompt again";
        // The progress reports must agree with what the site received, so a silent retry fails
        // here even if the number of prompts is right.
        EXPECT_EQ(std::ranges::count(stages, RefinementStage::Retrying), static_cast<std::ptrdiff_t>(c.retries));
    }
}

TEST_F(ChatGptRefinerInBrowser, AProjectConversationCountsTheTurnsThePageConfirms)
{
    refiner([&](ChatGptBridgeConfig& config) { config.project_url = site.project_url(); });
    ASSERT_TRUE(refine());
    ASSERT_TRUE(refine());
    EXPECT_EQ(with_bridge([](ChatGptBridge& bridge) { return bridge.conversation_turns; }), 2U);
    EXPECT_EQ(site.prompts().back(), refinement_prompt(kSource, "Chinese", true));

    // The same project conversation goes on with a page that cannot send. The count has to stay at
    // 2; counting attempts instead of confirmed turns would make it 3.
    ASSERT_TRUE(site.set_scenario({ { "preset", "sendDisabled" } }));
    // A page met half way through its reload would look like no project
    // page, and the refinement would rightly begin a new conversation.
    reload_chat_tabs_and_wait();
    EXPECT_FALSE(refine());
    EXPECT_EQ(with_bridge([](ChatGptBridge& bridge) { return bridge.conversation_turns; }), 2U) << "an unsent prompt is no turn";
}

TEST_F(ChatGptRefinerInBrowser, CancelDuringATurnClosesOurBrowserAndEndsTheRefinement)
{
    auto& chatgpt = refiner();
    ASSERT_TRUE(refine()) << "the browser is up";
    // The answer would come long after the refinement's deadline: only
    // the cancel can end it before.
    ASSERT_TRUE(site.set_scenario({ { "answerDelayMs", 600000 } }));
    // Taken before the second refinement starts, so the wait below sees the number grow and does
    // not mistake the first refinement's prompt for the new one.
    auto const prompts_before = site.prompts().size();
    // The refinement needs a thread of its own, since cancel_active() has to be called while it
    // blocks. Waiting for the prompt first makes sure that the cancel meets a turn under way and
    // not the preparation before it.
    auto running = std::async(std::launch::async, [&] { return refine(); });
    ASSERT_TRUE(eventually([&] { return site.prompts().size() > prompts_before; })) << "the prompt reached the page";
    EXPECT_TRUE(chatgpt.is_active_for_testing());
    chatgpt.cancel_active();
    auto result = running.get();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), RefinerError::Kind::Engine);
    EXPECT_NE(result.error(), RefinerError::engine(kDevToolsTimeoutText)) << "ended by the cancel, not by the deadline";
    EXPECT_FALSE(chatgpt.is_active_for_testing());
    EXPECT_TRUE(port_released(port(), 60s)) << "our browser was closed";

    // The next refinement starts a new browser.
    ASSERT_TRUE(site.set_scenario(nlohmann::json::object()));
    // The same refiner is used again, so this also shows that an earlier cancel does not end a
    // later refinement.
    auto again = refine();
    EXPECT_TRUE(again) << again.error().display_text();
}

TEST_F(ChatGptRefinerInBrowser, CancelLeavesABrowserThatIsNotOursRunning)
{
    auto& chatgpt = refiner();
    // Takes the refiner's port before the first refinement, which therefore finds a browser there
    // that it did not start.
    ForeignBrowser foreign(port(), scratch.path() / "someone-elses-profile");
    ASSERT_TRUE(foreign.running());
    ASSERT_TRUE(site.set_scenario({ { "answerDelayMs", 600000 } }));
    // Atomic because the refinement's thread reads it while this one sets it. It is needed here
    // because cancel_active() must not close this browser, so the turn has to end through the
    // cancel query.
    std::atomic<bool> cancelled { false };
    auto running = std::async(std::launch::async, [&] { return refine(nullptr, [&] { return cancelled.load(); }); });
    ASSERT_TRUE(eventually([&] { return !site.prompts().empty(); })) << "the foreign browser was adopted and the prompt sent";
    chatgpt.cancel_active();
    cancelled = true;
    auto result = running.get();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), RefinerError::engine("已取消本次 ChatGPT 整理。"));
    // A browser told to close may answer for a moment longer; without this pause the check below
    // could pass although the browser was going down.
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(port_answers(port())) << "the other program's browser is still running";
}

TEST_F(ChatGptRefinerInBrowser, TheLoginWindowStaysForALoginAndTheWaitClosesItOnceTheComposerShows)
{
    auto& chatgpt = refiner();
    ASSERT_TRUE(site.set_scenario({ { "preset", "loggedOut" } }));
    auto opened = open_login_window();
    ASSERT_TRUE(opened) << opened.error().display_text();
    EXPECT_EQ(*opened, (RefinerSessionStatus { .message = kChatGptLoginWindowOpenText, .ready = false }));
    ASSERT_TRUE(port_answers(port())) << "the window stays open";

    auto waiting = std::async(std::launch::async, [&] { return wait_for_chatgpt_login_and_close(60s, chatgpt.port(), chatgpt.site_host()); });
    std::this_thread::sleep_for(1s);
    // A wait of zero only asks for the state. The task was started with std::launch::async, so
    // `timeout` means that it is still running and not that it was deferred.
    EXPECT_EQ(waiting.wait_for(0s), std::future_status::timeout) << "not logged in yet";

    // The user logs in: the page now shows the composer.
    ASSERT_TRUE(site.set_scenario(nlohmann::json::object()));
    reload_chat_tabs();
    auto waited = waiting.get();
    EXPECT_TRUE(waited) << waited.error();
    EXPECT_TRUE(port_released(port(), 60s)) << "the login window was closed";
}

TEST_F(ChatGptRefinerInBrowser, TheLoginWindowOnAReadyPageAppliesTheProfileAndCloses)
{
    refiner();
    auto opened = open_login_window(true);
    ASSERT_TRUE(opened) << opened.error().display_text();
    EXPECT_EQ(*opened, (RefinerSessionStatus { .message = kChatGptLoggedInText, .ready = true }));
    // No refinement runs in this case, so the profile can only have been applied by opening the
    // window.
    EXPECT_EQ(site.state()["profile"], (nlohmann::json { { "model", "GPT-5.6 Sol" }, { "effort", "极速" } }));
    EXPECT_TRUE(port_released(port(), 60s));
}

TEST_F(ChatGptRefinerInBrowser, TheLoginWaitEndsWithoutABrowserOrAtItsDeadline)
{
    auto& chatgpt = refiner();
    // refiner() starts no browser, so nothing answers on the port. The error must differ from the
    // one for a login that never came, which the second half of the case checks.
    auto nothing = wait_for_chatgpt_login_and_close(1500ms, chatgpt.port(), chatgpt.site_host());
    ASSERT_FALSE(nothing);
    EXPECT_NE(nothing.error(), kChatGptLoginWaitTimedOutText) << "the DevTools address could not be read";

    // The page never shows the composer, so only the deadline ends the
    // wait; it is long enough for the connection to the browser to be made
    // on a loaded machine first.
    ASSERT_TRUE(site.set_scenario({ { "preset", "loggedOut" } }));
    ASSERT_TRUE(open_login_window());
    auto never = wait_for_chatgpt_login_and_close(10s, chatgpt.port(), chatgpt.site_host());
    ASSERT_FALSE(never);
    EXPECT_EQ(never.error(), kChatGptLoginWaitTimedOutText);
    EXPECT_TRUE(port_answers(port())) << "the window stays for a later login";
}

TEST_F(ChatGptRefinerInBrowser, TheProfileCommandAppliesTheNewChoiceAtOnce)
{
    auto& chatgpt = refiner();
    // Differs from the choice given to the refiner when it was built, so the site's state shows
    // that the command's choice was applied. No refinement came before, so the command has to
    // bring up the browser itself.
    auto applied = chatgpt.apply_chatgpt_profile(ChatGptModel::O3, ChatGptReasoningEffort::High);
    ASSERT_TRUE(applied) << applied.error().display_text();
    EXPECT_EQ(*applied, (RefinerSessionStatus { .message = "ChatGPT 配置已应用：o3 / 高。专用浏览器重启后会在首条整理前自动确认一次。", .ready = true }));
    EXPECT_EQ(site.state()["profile"], (nlohmann::json { { "model", "o3" }, { "effort", "高" } }));
}

TEST_F(ChatGptRefinerInBrowser, LogoutClosesOurBrowserAndRemovesTheLoginProfiles)
{
    auto& chatgpt = refiner();
    ASSERT_TRUE(refine());
    // Without this check the last one would also pass for a profile that had never been written.
    ASSERT_TRUE(fs::exists(profile() / "Default"));
    auto logout = chatgpt.logout_chatgpt();
    ASSERT_TRUE(logout) << logout.error().display_text();
    EXPECT_EQ(logout->note, std::nullopt);
    EXPECT_FALSE(port_answers(port()));
    EXPECT_TRUE(test_support::processes_left_mentioning(profile().string(), 60s).empty());
    EXPECT_FALSE(fs::exists(profile()));
}

TEST_F(ChatGptRefinerInBrowser, LogoutLeavesABrowserThatIsNotOursRunningAndSaysSo)
{
    auto& chatgpt = refiner();
    ForeignBrowser foreign(port(), scratch.path() / "someone-elses-profile");
    ASSERT_TRUE(foreign.running());
    // The refiner has launched no browser here and so has no profile yet; this gives the logout
    // something to remove. The foreign profile beside it must survive.
    fs::create_directories(profile() / "Default");
    auto logout = chatgpt.logout_chatgpt();
    ASSERT_TRUE(logout) << logout.error().display_text();
    EXPECT_EQ(logout->note, fmt::format("本机 CDP 端口 {} 上的浏览器不是 Zorvane 启动的，已让它继续运行。", port()));
    EXPECT_TRUE(port_answers(port()));
    EXPECT_FALSE(fs::exists(profile()));
    EXPECT_TRUE(fs::exists(scratch.path() / "someone-elses-profile"));
}

}
}

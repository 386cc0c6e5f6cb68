// The ChatGPT commands and the login monitor over a scripted ChatGPT
// refiner: what each writes into the Host and the overlay, which toasts
// reach the main window, the monitor's generations, and every fixed text.
#include "desktop/commands/chatgpt_commands.h"
#include "core/thread.h"
#include "desktop/chatgpt_bridge/login_wait.h"
#include "desktop/commands/chatgpt_login_monitor.h"
#include "desktop/records/app_toast.h"
#include "desktop/records/result.h"
#include "desktop/refinement/local_rules_refiner.h"
#include "support/app_fixture.h"
#include "support/process_watch.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace desktop {
namespace {

using namespace std::chrono_literals;

// The wording matters to the commands. The cases below wrap these texts and others in the same
// kind of error, yet expect different overlay actions, so a changed text would lose its action.
constexpr char const* kBrowserMissing = "未找到 Chrome、Chromium 或 Edge，无法使用 ChatGPT 对话整理。";
constexpr char const* kLoggedOut = "ChatGPT 专用后台会话尚未登录。请点击“登录 ChatGPT”完成登录。";
// The process that the fake workspace reports as frontmost, and so the one to be brought back
// after a profile change.
constexpr std::int32_t kFrontmostPid = 4711;

// A ChatGPT refiner whose answers the test sets, recording what it was asked.
class ScriptedChatGpt final : public TextRefiner {
public:
    TextRefinerProvider provider() const override { return TextRefinerProvider::ChatGptWeb; }
    RefinerAvailability availability() override { return available; }
    // Keeps its own copies of the text and the language, because the test looks at them after the
    // request is gone. One progress report with a fixed time goes out before the answer, to let a
    // case follow it into the Host.
    Result<RefinerResult, RefinerError> refine(RefinementRequest const& request) override
    {
        refined_text = std::string(request.text);
        refined_language = std::string(request.language);
        if (request.progress)
            request.progress({ .stage = RefinementStage::MessageSent, .seconds = 0.25 });
        return refine_answer;
    }
    // Counted even when the answer is an error, so a count of zero proves that a command gave up
    // before it reached the refiner.
    Result<RefinerSessionStatus, RefinerError> open_interactive() override
    {
        ++opened;
        return open_answer;
    }
    Result<RefinerSessionStatus, RefinerError> apply_chatgpt_profile(ChatGptModel model, ChatGptReasoningEffort effort) override
    {
        profile = { model, effort };
        return profile_answer;
    }
    Result<ChatGptLogout, RefinerError> logout_chatgpt() override
    {
        ++logouts;
        return logout_answer;
    }

    // The default answers are successes. A case therefore replaces only the answer that it is
    // about, and does so before it runs the command.
    RefinerAvailability available { .message = "已找到chromium；", .available = true };
    Result<RefinerResult, RefinerError> refine_answer = RefinerResult { .text = "我们明天上午十点开会，讨论 Zorvane 的整理链路。" };
    Result<RefinerSessionStatus, RefinerError> open_answer = RefinerSessionStatus { .message = "ChatGPT 已登录并找到对话输入框，可以用于文字整理。", .ready = true };
    Result<RefinerSessionStatus, RefinerError> profile_answer = RefinerSessionStatus { .message = "ChatGPT 配置已应用：o3 / 高。", .ready = true };
    Result<ChatGptLogout, RefinerError> logout_answer = ChatGptLogout {};

    int opened { 0 };
    int logouts { 0 };
    std::optional<std::pair<ChatGptModel, ChatGptReasoningEffort>> profile;
    std::string refined_text;
    std::string refined_language;
};

// The login monitor's wait, held until the test lets it end.
class HeldLoginWait {
public:
    // The returned function records how it was called, then blocks its thread until finish()
    // supplies a result. It keeps a pointer to this object, so the object has to outlive the
    // threads that wait in it.
    ChatGptLoginWait wait()
    {
        return { .wait = [this](std::chrono::milliseconds timeout) {
            std::unique_lock lock(m_mutex);
            timeout_seen = timeout;
            thread_name = core::current_thread_name();
            // Linux limits a thread name to 16 bytes with the closing zero, so the 32 bytes here
            // are more than enough.
            char os_name[32] {};
            ::pthread_getname_np(::pthread_self(), os_name, sizeof os_name);
            os_thread_name = os_name;
            // Raised under the lock and after the recorded fields are written. A test that has
            // seen the count may therefore read those fields.
            ++m_waiting;
            m_changed.notify_all();
            // The condition is checked before sleeping, so a wait that begins after finish()
            // returns at once instead of blocking for good.
            m_changed.wait(lock, [&] { return m_result.has_value(); });
            --m_waiting;
            ++m_ended;
            m_changed.notify_all();
            // Returns a copy and leaves the stored result in place, so several waiting threads can
            // end with the same one.
            return *m_result;
        } };
    }

    // Waits for exactly this number of threads. The 60 s only turn a monitor that never starts
    // into a failed check instead of a test that hangs.
    bool wait_until_waiting(int count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, 60s, [&] { return m_waiting == count; });
    }
    // The result stays set for the rest of the case. A later call replaces it, which is how
    // TearDown can call this again after a case has already done so.
    void finish(Result<void> result)
    {
        std::lock_guard lock(m_mutex);
        m_result = std::move(result);
        m_changed.notify_all();
    }
    int waiting()
    {
        std::lock_guard lock(m_mutex);
        return m_waiting;
    }

    // Written by the monitor thread and read by the test without the lock, so read them only after
    // wait_until_waiting() has succeeded.
    std::chrono::milliseconds timeout_seen {};
    std::string thread_name;
    std::string os_thread_name;

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Empty for as long as the waits are to be held.
    std::optional<Result<void>> m_result;
    int m_waiting { 0 };
    int m_ended { 0 };
};

class ChatGptCommands : public ::testing::Test {
protected:
    ChatGptCommands()
        : f({ .main_thread = platform::MainThreadIs::Constructor })
    {
    }

    // The window, the held login wait and the frontmost process are in place before the state
    // starts, so no command can run without them.
    void SetUp() override
    {
        f.shell.add_window_for_testing("main");
        // Takes the place of a real wait for a login: the monitor finds this one in the managed
        // state.
        f.shell.managed_state().manage(std::make_shared<ChatGptLoginWait>(login.wait()));
        f.workspace->launch_for_testing({ .pid = kFrontmostPid, .window = 0x500001 });
        f.workspace->set_frontmost_for_testing(kFrontmostPid);
        start_with_chatgpt();
    }

    // The monitor threads of a case end before the fixture goes.
    void TearDown() override
    {
        // Releases a monitor that a case has left waiting. For a case that has already finished
        // the wait it changes nothing, as the waiting threads have their result by then.
        login.finish(std::unexpected(std::string("ended")));
        EXPECT_TRUE(test_support::wait_until([&] { return login.waiting() == 0; }));
        // A thread that has woken still finishes its last lines: the case
        // ends once every monitor thread has.
        EXPECT_TRUE(test_support::wait_until([] { return test_support::threads_named("zorvane-chatgpt") == 0; }))
            << "a login monitor thread never ended";
    }

    // Builds a new state around a new pipeline. SetUp calls it once; a case may call it again to
    // get a state with an unpoisoned Host or without the ChatGPT refiner.
    void start_with_chatgpt(bool with_chatgpt = true)
    {
        std::vector<std::unique_ptr<TextRefiner>> refiners;
        refiners.push_back(std::make_unique<LocalRulesRefiner>());
        if (with_chatgpt) {
            auto scripted = std::make_unique<ScriptedChatGpt>();
            // The pointer is taken before the move. The pipeline owns the refiner from then on, so
            // the pointer is good only as long as that pipeline lives.
            chatgpt = scripted.get();
            refiners.push_back(std::move(scripted));
        } else {
            // Cleared so that a case without the refiner does not keep a pointer into the previous
            // state.
            chatgpt = nullptr;
        }
        state = f.start_with(RefinementPipeline::with_refiners(std::move(refiners)));
    }

    // Runs fn with the Host locked, so fn must not call a command, which would lock it again. The
    // lock is not checked for failure, so this cannot be used on a poisoned Host. The result is
    // returned by value and refers to nothing behind the lock.
    template<typename Fn>
    auto with_host(Fn fn)
    {
        auto host = state->host.lock();
        return fn(**host);
    }

    // Collects the payloads in the order in which they were sent, so comparing the whole list also
    // catches an extra or a repeated toast.
    std::vector<nlohmann::json> toasts() const
    {
        std::vector<nlohmann::json> found;
        for (auto const& event : f.shell.events_named(kToastEvent)) {
            EXPECT_EQ(event.target, "main") << "toasts go to the main window only";
            found.push_back(event.payload);
        }
        return found;
    }

    static nlohmann::json toast(char const* title, char const* message, char const* tone)
    {
        return { { "title", title }, { "message", message }, { "tone", tone } };
    }
    nlohmann::json logged_in_toast() const { return toast("登录成功", "ChatGPT 已连接，登录窗口已自动关闭。", "success"); }

    // Members are destroyed in reverse order: the handle on the state goes first, then the login
    // wait, then the fixture on which both depend.
    app_test::AppFixture f;
    HeldLoginWait login;
    std::shared_ptr<AppState> state;
    ScriptedChatGpt* chatgpt { nullptr };
};

TEST_F(ChatGptCommands, OpeningOnAReadyPageMarksTheRefinerReadyAndSendsTheToast)
{
    // A login prompt is put in place first, because a ready page has to remove it together with
    // its attached flag.
    with_host([](Host& host) {
        host.overlay_action = OverlayAction::ChatGptLogin;
        host.overlay_action_attached = true;
    });
    auto status = open_chatgpt_bridge(f.shell, *state);
    ASSERT_TRUE(status) << status.error();
    EXPECT_TRUE(status->textRefinerAvailable);
    EXPECT_EQ(status->textRefinerMessage, "ChatGPT 已登录并找到对话输入框，可以用于文字整理。");
    EXPECT_EQ(status->message, "ChatGPT 已登录并找到对话输入框，可以用于文字整理。");
    EXPECT_EQ(status->overlayAction, std::nullopt);
    EXPECT_FALSE(status->overlayActionAttached);
    EXPECT_EQ(toasts(), std::vector { logged_in_toast() });
    EXPECT_FALSE(state->login_monitor_running.load());
    EXPECT_EQ(state->login_generation.load(), 0U) << "no monitor";
    // The prompt was cleared before the window opened, and the result shown.
    EXPECT_GE(f.shell.events_named(kStatusEvent).size(), 2U);
}

// Follows one monitor from its start to its success: an open that is not ready starts it, a second
// open leaves it alone, and the login then updates the Host and sends the toast.
TEST_F(ChatGptCommands, OpeningOnALoggedOutPageStartsOneMonitorWhoseLoginMarksTheRefinerReady)
{
    chatgpt->open_answer = RefinerSessionStatus { .message = "ChatGPT 专用窗口已打开；请完成登录，然后回到 Zorvane 再检查一次。", .ready = false };
    auto status = open_chatgpt_bridge(f.shell, *state);
    ASSERT_TRUE(status) << status.error();
    EXPECT_FALSE(status->textRefinerAvailable);
    EXPECT_EQ(status->textRefinerMessage, "ChatGPT 专用窗口已打开；请完成登录，然后回到 Zorvane 再检查一次。");
    ASSERT_TRUE(login.wait_until_waiting(1));
    // The limit that the monitor passes to the wait, five minutes. The fake only records it and
    // never lets it run out.
    EXPECT_EQ(login.timeout_seen, 300s);
    EXPECT_EQ(login.thread_name, "zorvane-chatgpt-login-monitor");
    EXPECT_EQ(login.os_thread_name, "zorvane-chatgpt") << "the system keeps 15 bytes";
    EXPECT_TRUE(state->login_monitor_running.load());
    EXPECT_EQ(state->login_generation.load(), 1U);

    ASSERT_TRUE(open_chatgpt_bridge(f.shell, *state));
    // That nothing starts cannot be waited for, so a second monitor gets 50 ms to show itself
    // before the count is taken.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(login.waiting(), 1) << "a second open starts no second monitor";
    EXPECT_EQ(state->login_generation.load(), 1U);
    EXPECT_TRUE(toasts().empty());

    // An empty result is a success, which means that the user has logged in.
    login.finish({});
    // The toast is the signal that the monitor is done. The flag and the Host are read right after
    // it without another wait, so the monitor has to update them before it sends the toast.
    ASSERT_TRUE(test_support::wait_until([&] { return !toasts().empty(); }));
    EXPECT_EQ(toasts(), std::vector { logged_in_toast() });
    EXPECT_FALSE(state->login_monitor_running.load());
    with_host([](Host& host) {
        EXPECT_TRUE(host.text_refiner_available);
        EXPECT_EQ(host.text_refiner_message, "ChatGPT 已登录；后续整理将在后台复用这份登录状态。");
        EXPECT_EQ(host.message, "ChatGPT 登录成功，登录窗口已自动关闭。");
        EXPECT_EQ(host.overlay_action, std::nullopt);
    });
}

TEST_F(ChatGptCommands, ALoginDuringADictationLeavesItsMessageButMarksTheRefinerReady)
{
    chatgpt->open_answer = RefinerSessionStatus { .message = "窗口已打开", .ready = false };
    ASSERT_TRUE(open_chatgpt_bridge(f.shell, *state));
    ASSERT_TRUE(login.wait_until_waiting(1));
    // The dictation begins only after the monitor is waiting, so the monitor has to look at the
    // session state when the login arrives and not when it starts.
    app_test::set_session_state(*state, core::SessionState::Recording);
    with_host([](Host& host) { host.message = "正在录音"; });
    login.finish({});
    ASSERT_TRUE(test_support::wait_until([&] { return !toasts().empty(); }));
    with_host([](Host& host) {
        EXPECT_EQ(host.message, "正在录音");
        EXPECT_TRUE(host.text_refiner_available);
    });
}

TEST_F(ChatGptCommands, AFailedLoginWaitOnlyEndsTheMonitor)
{
    chatgpt->open_answer = RefinerSessionStatus { .message = "窗口已打开", .ready = false };
    ASSERT_TRUE(open_chatgpt_bridge(f.shell, *state));
    ASSERT_TRUE(login.wait_until_waiting(1));
    // Counted once the monitor is waiting, so the statuses sent by the open itself are already
    // included and any later one would show as a difference.
    auto const statuses = f.shell.events_named(kStatusEvent).size();
    login.finish(std::unexpected(std::string(kChatGptLoginWaitTimedOutText)));
    ASSERT_TRUE(test_support::wait_until([&] { return !state->login_monitor_running.load(); }));
    // The flag may fall shortly before the thread ends. The pause gives an unwanted status or
    // toast time to arrive.
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(f.shell.events_named(kStatusEvent).size(), statuses);
    EXPECT_TRUE(toasts().empty());
    EXPECT_FALSE(with_host([](Host& host) { return host.text_refiner_available; }));
}

// The open makes the generation 1 and the logout makes it 2. The monitor still belongs to
// generation 1, so its success is out of date and must not mark the refiner ready again.
TEST_F(ChatGptCommands, ALogoutWhileTheMonitorWaitsMakesItsLaterLoginChangeNothing)
{
    chatgpt->open_answer = RefinerSessionStatus { .message = "窗口已打开", .ready = false };
    ASSERT_TRUE(open_chatgpt_bridge(f.shell, *state));
    ASSERT_TRUE(login.wait_until_waiting(1));
    ASSERT_TRUE(logout_chatgpt_bridge(f.shell, *state));
    EXPECT_EQ(state->login_generation.load(), 2U);
    EXPECT_FALSE(state->login_monitor_running.load()) << "a new open may start a new monitor at once";

    // Taken after the logout, which changes the Host itself, so that only the effect of the late
    // login is measured.
    auto const statuses = f.shell.events_named(kStatusEvent).size();
    login.finish({});
    ASSERT_TRUE(test_support::wait_until([&] { return login.waiting() == 0; }));
    // The wait has returned by now, but the monitor still has to handle its result; the pause lets
    // a wrong status or toast appear.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(f.shell.events_named(kStatusEvent).size(), statuses);
    EXPECT_EQ(toasts(), std::vector { toast("已退出登录", "Zorvane 专用浏览器的 ChatGPT 会话已清除。", "info") }) << "no login toast";
    EXPECT_FALSE(with_host([](Host& host) { return host.text_refiner_available; }));
}

// Opening the window is itself the way to log in, so a logged-out error offers no login action
// here. The profile command and the bridge test do offer one for the same text.
TEST_F(ChatGptCommands, AFailedOpenOffersOnlyTheBrowserDownloadAndShowsTheText)
{
    struct Case {
        char const* name;
        RefinerError error;
        std::optional<OverlayAction> action;
    };
    for (auto const& c : std::initializer_list<Case> {
             { "no browser", RefinerError::engine(kBrowserMissing), OverlayAction::BrowserRequired },
             { "logged out", RefinerError::engine(kLoggedOut), std::nullopt },
             { "other", RefinerError::engine("无法启动受控浏览器：Permission denied"), std::nullopt },
             { "timeout", RefinerError::timeout(), std::nullopt },
         }) {
        SCOPED_TRACE(c.name);
        // Set again in each round, since the round before has changed both values. The old login
        // action must go whatever the error is.
        with_host([](Host& host) {
            host.show_refinement_progress_in_overlay = true;
            host.overlay_action = OverlayAction::ChatGptLogin;
        });
        chatgpt->open_answer = std::unexpected(c.error);
        auto opened = open_chatgpt_bridge(f.shell, *state);
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error(), c.error.display_text());
        with_host([&](Host& host) {
            EXPECT_FALSE(host.text_refiner_available);
            EXPECT_EQ(host.text_refiner_message, c.error.display_text());
            EXPECT_EQ(host.message, c.error.display_text());
            EXPECT_EQ(host.overlay_action, c.action);
            EXPECT_FALSE(host.overlay_action_attached);
            // The progress display is turned off only when an action takes its place; with no
            // action it keeps the value set above.
            EXPECT_EQ(host.show_refinement_progress_in_overlay, !c.action.has_value());
        });
    }
    EXPECT_FALSE(state->login_monitor_running.load());
    EXPECT_TRUE(toasts().empty());
}

// A poisoned lock gives each command its own text, as each reads the Host for a different purpose.
// The counts show that none of them went on to the refiner.
TEST_F(ChatGptCommands, ThePoisonedHostLockAndTheMissingRefinerHaveTheirTexts)
{
    state->host.poison_for_testing();
    EXPECT_EQ(open_chatgpt_bridge(f.shell, *state).error(), "无法关闭 ChatGPT 登录提示。");
    EXPECT_EQ(logout_chatgpt_bridge(f.shell, *state).error(), "无法读取 Zorvane 当前状态。");
    EXPECT_EQ(apply_chatgpt_profile(f.shell, *state).error(), "无法读取 ChatGPT 配置。");
    EXPECT_EQ(test_chatgpt_bridge(f.shell, *state).error(), "无法读取 ChatGPT 测试设置。");
    EXPECT_EQ(chatgpt->opened, 0);
    EXPECT_EQ(chatgpt->logouts, 0);
    EXPECT_FALSE(chatgpt->profile);

    // The new state has a usable Host again but no ChatGPT refiner, so from here on the commands
    // get past the lock and fail at the lookup.
    start_with_chatgpt(false);
    EXPECT_EQ(open_chatgpt_bridge(f.shell, *state).error(), "ChatGPT 对话桥接适配器不存在。");
    // A failed lookup is treated like any other failed open: its text is written into the Host as
    // well.
    EXPECT_EQ(with_host([](Host& host) { return host.text_refiner_message; }), "ChatGPT 对话桥接适配器不存在。");
    EXPECT_EQ(logout_chatgpt_bridge(f.shell, *state).error(), "ChatGPT 对话桥接适配器不存在。");
    EXPECT_EQ(apply_chatgpt_profile(f.shell, *state).error(), "ChatGPT 对话桥接适配器不存在。");
    auto tested = test_chatgpt_bridge(f.shell, *state);
    EXPECT_EQ(tested.error(), "ChatGPT 对话整理适配器不存在，已使用本地规则结果。");
}

TEST_F(ChatGptCommands, LogoutIsRefusedWhileBusyAndOtherwiseClearsTheLogin)
{
    // The five states in which a dictation is under way. The refusal has to come before the
    // refiner is called and before the generation moves, because a logout that did not happen must
    // not invalidate a running monitor.
    for (auto busy : { core::SessionState::Recording, core::SessionState::Transcribing, core::SessionState::Rewriting, core::SessionState::LoadingModel, core::SessionState::StartingWorker }) {
        app_test::set_session_state(*state, busy);
        EXPECT_EQ(logout_chatgpt_bridge(f.shell, *state).error(), "当前正在录音或处理文字，请完成或取消后再退出 ChatGPT。");
    }
    EXPECT_EQ(chatgpt->logouts, 0);
    EXPECT_EQ(state->login_generation.load(), 0U) << "a refused logout changes nothing";

    // Completed is not a busy state, so the finished result of a dictation does not block the
    // logout.
    app_test::set_session_state(*state, core::SessionState::Completed);
    with_host([](Host& host) {
        host.text_refiner_available = true;
        // Leftover progress belongs to the session that is being cleared, so the logout has to
        // remove it.
        host.refinement_progress.emplace();
        host.overlay_action = OverlayAction::ChatGptLogin;
    });
    auto status = logout_chatgpt_bridge(f.shell, *state);
    ASSERT_TRUE(status) << status.error();
    EXPECT_EQ(chatgpt->logouts, 1);
    EXPECT_FALSE(status->textRefinerAvailable);
    EXPECT_EQ(status->textRefinerMessage, "ChatGPT 已退出登录；下次使用订阅对话整理前请重新登录。");
    EXPECT_EQ(status->message, "已清除 Zorvane 专用浏览器中的 ChatGPT 登录状态。");
    EXPECT_EQ(status->refinementProgress, std::nullopt);
    EXPECT_EQ(status->overlayAction, std::nullopt);
    EXPECT_EQ(state->login_generation.load(), 1U);
    EXPECT_EQ(toasts(), std::vector { toast("已退出登录", "Zorvane 专用浏览器的 ChatGPT 会话已清除。", "info") });

    // A browser of another program was left running: the message says so.
    chatgpt->logout_answer = ChatGptLogout { .note = "本机 CDP 端口 53911 上的浏览器不是 Zorvane 启动的，已让它继续运行。" };
    status = logout_chatgpt_bridge(f.shell, *state);
    ASSERT_TRUE(status);
    // The note is added directly after the fixed text, with nothing in between.
    EXPECT_EQ(status->message, "已清除 Zorvane 专用浏览器中的 ChatGPT 登录状态。本机 CDP 端口 53911 上的浏览器不是 Zorvane 启动的，已让它继续运行。");
}

// The Host may change only after the refiner has reported success. Otherwise it would claim a
// logout while the login data is still there.
TEST_F(ChatGptCommands, AFailedLogoutAnswersItsTextAndLeavesTheHostAlone)
{
    with_host([](Host& host) {
        host.text_refiner_available = true;
        host.message = "之前的消息";
    });
    chatgpt->logout_answer = std::unexpected(RefinerError::startup("无法清除 ChatGPT 专用登录资料（/p）：Permission denied"));
    EXPECT_EQ(logout_chatgpt_bridge(f.shell, *state).error(), "无法清除 ChatGPT 专用登录资料（/p）：Permission denied");
    with_host([](Host& host) {
        EXPECT_TRUE(host.text_refiner_available);
        EXPECT_EQ(host.message, "之前的消息");
    });
    EXPECT_TRUE(toasts().empty());
}

TEST_F(ChatGptCommands, TheProfileCommandUsesTheSavedChoiceAndBringsTheFrontmostApplicationBack)
{
    // The command takes no model or effort as arguments. It reads them from the settings in the
    // Host, so they are saved there first.
    with_host([](Host& host) {
        host.settings.chatGptModel = ChatGptModel::O3;
        host.settings.chatGptReasoningEffort = ChatGptReasoningEffort::High;
    });
    auto status = apply_chatgpt_profile(f.shell, *state);
    ASSERT_TRUE(status) << status.error();
    EXPECT_EQ(chatgpt->profile, std::pair(ChatGptModel::O3, ChatGptReasoningEffort::High));
    EXPECT_TRUE(status->textRefinerAvailable);
    EXPECT_EQ(status->message, "ChatGPT 配置已应用：o3 / 高。");
    // One activation for one command: the application that was in front gets the focus back after
    // the browser has been used.
    EXPECT_EQ(f.workspace->activations_for_testing().size(), 1U);

    struct Case {
        char const* message;
        std::optional<OverlayAction> action;
    };
    for (auto const& c : std::initializer_list<Case> {
             { kBrowserMissing, OverlayAction::BrowserRequired },
             { kLoggedOut, OverlayAction::ChatGptLogin },
             { "应用 ChatGPT 配置“o3 / 高”失败：找不到选项", std::nullopt },
         }) {
        SCOPED_TRACE(c.message);
        with_host([](Host& host) { host.show_refinement_progress_in_overlay = true; });
        chatgpt->profile_answer = std::unexpected(RefinerError::engine(c.message));
        // Counted anew in each round, so the check asks for exactly one more activation whatever
        // happened before.
        auto const activations = f.workspace->activations_for_testing().size();
        EXPECT_EQ(apply_chatgpt_profile(f.shell, *state).error(), c.message);
        EXPECT_EQ(f.workspace->activations_for_testing().size(), activations + 1) << "brought back after a failure too";
        with_host([&](Host& host) {
            EXPECT_FALSE(host.text_refiner_available);
            EXPECT_EQ(host.message, c.message);
            EXPECT_EQ(host.overlay_action, c.action);
            // With an action in the overlay the progress gives way; the third error has none and
            // leaves the flag raised.
            EXPECT_EQ(host.show_refinement_progress_in_overlay, !c.action.has_value());
        });
    }
}

// The test command runs the refinement on a built-in sentence, so the refiner sees that sentence
// and not the user's text. Progress and outcome go into the Host as they do for a dictation, but
// without the overlay.
TEST_F(ChatGptCommands, TheBridgeTestRefinesTheFixedInputAndRecordsTheOutcomeInTheProgress)
{
    with_host([](Host& host) {
        host.show_refinement_progress_in_overlay = true;
        host.overlay_action = OverlayAction::ChatGptLogin;
    });
    auto result = test_chatgpt_bridge(f.shell, *state);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->text, "我们明天上午十点开会，讨论 Zorvane 的整理链路。");
    EXPECT_GE(result->latencySeconds, 0.0);
    EXPECT_EQ(chatgpt->refined_text, "嗯那个我们明天明天上午十点开会然后讨论 Zorvane 的整理链路");
    EXPECT_EQ(chatgpt->refined_language, "Chinese");
    // The ordered type keeps the keys in the order written, so comparing the dumps also fixes that
    // text comes before latencySeconds.
    EXPECT_EQ(result->to_json_value().dump(), nlohmann::ordered_json({ { "text", result->text }, { "latencySeconds", result->latencySeconds } }).dump());
    with_host([](Host& host) {
        EXPECT_FALSE(host.show_refinement_progress_in_overlay);
        ASSERT_TRUE(host.refinement_progress);
        // 0.25 is exact in binary, so plain equality works here.
        EXPECT_EQ(host.refinement_progress->messageSentSeconds, 0.25) << "the refiner's progress reached the Host";
        EXPECT_TRUE(host.refinement_progress->zorvaneCompletedSeconds);
        EXPECT_EQ(host.message, "Zorvane 已读取并校验整理结果。");
        EXPECT_EQ(host.overlay_action, std::nullopt);
    });
}

// An unavailable refiner is reported with its own availability text, and the answer set for it
// plays no part. An error from a refinement that was tried is wrapped in the longer sentence about
// the local rules.
TEST_F(ChatGptCommands, ABridgeTestThatFellBackAnswersTheWarningAndOffersTheMatchingAction)
{
    struct Case {
        char const* name;
        RefinerAvailability availability;
        Result<RefinerResult, RefinerError> answer;
        std::string warning;
        std::optional<OverlayAction> action;
    };
    for (auto const& c : std::initializer_list<Case> {
             { "unavailable", { .message = kBrowserMissing, .available = false }, RefinerResult {}, kBrowserMissing, OverlayAction::BrowserRequired },
             { "logged out", { .message = "已找到chromium", .available = true }, std::unexpected(RefinerError::engine(kLoggedOut)),
                 fmt::format("ChatGPT 对话整理暂时不可用（{}），已使用本地规则结果。", kLoggedOut), OverlayAction::ChatGptLogin },
             { "timeout", { .message = "已找到chromium", .available = true }, std::unexpected(RefinerError::timeout()),
                 "ChatGPT 对话整理暂时不可用（等待文字整理结果超时），已使用本地规则结果。", std::nullopt },
         }) {
        SCOPED_TRACE(c.name);
        chatgpt->available = c.availability;
        chatgpt->refine_answer = c.answer;
        // Only this flag is set again. The action from the round before stays, so the time-out
        // case also shows that an old login action is removed when no new one fits.
        with_host([](Host& host) { host.show_refinement_progress_in_overlay = true; });
        auto result = test_chatgpt_bridge(f.shell, *state);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), c.warning);
        with_host([&](Host& host) {
            ASSERT_TRUE(host.refinement_progress);
            // The same warning is the command's error and the error kept in the progress, so both
            // places tell the user the same thing.
            EXPECT_EQ(host.refinement_progress->error, c.warning);
            EXPECT_TRUE(host.refinement_progress->failedSeconds);
            EXPECT_EQ(host.overlay_action, c.action);
            EXPECT_FALSE(host.show_refinement_progress_in_overlay) << "the test never shows its progress in the overlay";
        });
    }
}

// Uses a fixture of its own without a main window, as the first check needs the window to be
// missing.
TEST(ShowRefinementPage, TheMainWindowComesForwardAndIsNavigatedToTheRefinementTab)
{
    app_test::AppFixture f({ .main_thread = platform::MainThreadIs::Constructor });
    auto const texts = [&] { return show_refinement_page(f.shell); };
    EXPECT_EQ(texts().error(), "没有找到 Zorvane 主窗口。");
    EXPECT_TRUE(f.shell.emitted_events().empty());

    auto& main = f.shell.add_window_for_testing("main");
    // The failures are switched on one at a time. The focus error can appear only once showing
    // works, which fixes the order: show, then focus, then navigate.
    main.fail_for_testing(platform::WindowOperationKind::Show, true);
    EXPECT_TRUE(texts().error().starts_with("无法显示 Zorvane 主窗口："));
    main.fail_for_testing(platform::WindowOperationKind::Show, false);
    main.fail_for_testing(platform::WindowOperationKind::ShowAndFocus, true);
    EXPECT_TRUE(texts().error().starts_with("无法聚焦 Zorvane 主窗口："));
    // A window that could not be brought forward must not change its tab, so no event may have
    // gone out after the two failures.
    EXPECT_TRUE(f.shell.events_named("zorvane://navigate").empty());

    main.fail_for_testing(platform::WindowOperationKind::ShowAndFocus, false);
    ASSERT_TRUE(texts());
    EXPECT_TRUE(main.focused());
    auto const navigations = f.shell.events_named("zorvane://navigate");
    ASSERT_EQ(navigations.size(), 1U);
    EXPECT_EQ(navigations[0].target, "main");
    EXPECT_EQ(navigations[0].payload, "refinement");
}

}
}

// The real binary's pages come back: after its web process is killed or
// stopped, after a load of the overlay's page stalls (the asset scheme of
// this test build holds one request unanswered) or the main page's load
// fails (the scheme fails its document), and, when a page was
// given up after its attempts in a row, on a second start's request to
// show the window. Each run has a display and a sound server of its own;
// a dictation reaches the overlay through the stand-in worker.
#include "app_process.h"
#include "desktop/repository/repository_file.h"
#include "keyboard.h"
#include "support/file_contents.h"
#include "support/model_directory.h"
#include "support/scratch_home.h"
#include "support/wait_until.h"
#include "x11_windows.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace app_e2e {
namespace {

constexpr auto kStartDeadline = std::chrono::seconds(90);
constexpr auto kStepDeadline = std::chrono::seconds(60);
// Four loads whose document never arrives (30 s each), each followed by an
// end of the web process, before the page is given up.
constexpr auto kGiveUpDeadline = std::chrono::seconds(240);
constexpr char const* kMainTitle = "Zorvane｜本地语音工作台";
constexpr char const* kOverlayTitle = "Zorvane 录音状态";

std::string field_after_name(std::string const& stat, int index)
{
    // After ")": " <state> <ppid> ..."; index 0 is the state.
    auto close = stat.rfind(')');
    if (close == std::string::npos)
        return {};
    std::string_view rest = std::string_view(stat).substr(close + 2);
    for (int i = 0; i < index; ++i) {
        auto space = rest.find(' ');
        if (space == std::string_view::npos)
            return {};
        rest = rest.substr(space + 1);
    }
    return std::string(rest.substr(0, rest.find(' ')));
}

bool descends_from(pid_t pid, pid_t ancestor)
{
    for (int depth = 0; depth < 16 && pid > 1; ++depth) {
        auto stat = test_support::read_file("/proc/" + std::to_string(pid) + "/stat").value_or("");
        pid = pid_t(std::atoi(field_after_name(stat, 1).c_str()));
        if (pid == ancestor)
            return true;
    }
    return false;
}

// The WebKit web processes the application started (its network process
// and anything else it runs are left alone).
std::vector<pid_t> web_processes_of(pid_t app)
{
    std::vector<pid_t> found;
    for (auto const& entry : std::filesystem::directory_iterator("/proc")) {
        auto const name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        auto comm = test_support::read_file(entry.path() / "comm").value_or("");
        if (!comm.starts_with("WebKitWebProces"))
            continue;
        auto const pid = pid_t(std::atoi(name.c_str()));
        auto const state = field_after_name(test_support::read_file(entry.path() / "stat").value_or(""), 0);
        if (state != "Z" && descends_from(pid, app))
            found.push_back(pid);
    }
    return found;
}

// The stand-in worker recognises a fixed text over a model directory the
// test writes; the data file takes the shortcut in toggle mode.
void set_up_dictation(test_support::ScratchHome const& home)
{
    ::setenv("ZORVANE_STANDIN_TEXT", "今天天气很好", 1);
    ::setenv("ZORVANE_MODEL_PATH", (home.path() / "model").c_str(), 1);
    test_support::write_model_directory(home.path() / "model");
    desktop::RepositoryFile seeded;
    seeded.settings.textRefinerProvider = desktop::TextRefinerProvider::LocalRules;
    seeded.settings.shortcutMode = core::ShortcutMode::Toggle;
    seeded.settings.autoLoadModel = false;
    std::filesystem::create_directories(home.data_dir());
    std::ofstream(home.data_dir() / desktop::kDataFileName, std::ios::binary) << *desktop::write_repository_file(seeded);
}

// Sets a variable for the application started in this scope only.
class ScopedVariable {
public:
    ScopedVariable(char const* name, char const* value)
        : m_name(name)
    {
        ::setenv(name, value, 1);
    }
    ~ScopedVariable() { ::unsetenv(m_name); }

private:
    char const* m_name;
};

std::size_t count_of(std::string const& text, std::string_view needle)
{
    std::size_t count = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size()))
        ++count;
    return count;
}

constexpr std::string_view kMainAnswered = "zorvane: main get_status answered";
constexpr std::string_view kOverlayAnswered = "zorvane: overlay get_status answered";

// Both pages have started again since `since` (the output so far): a page
// asks for the status as it starts, listens, and asks once more, so two
// more answers each say it listens.
void both_pages_answer_again(AppProcess& app, std::string const& since, std::chrono::seconds within)
{
    EXPECT_TRUE(app.wait_for_lines(kMainAnswered, count_of(since, kMainAnswered) + 2, within)) << app.output();
    EXPECT_TRUE(app.wait_for_lines(kOverlayAnswered, count_of(since, kOverlayAnswered) + 2, within)) << app.output();
}

void close_main_window_and_expect_status_zero(AppProcess& app)
{
    ASSERT_TRUE(close_window_titled(kMainTitle)) << app.output();
    app.drain(kStartDeadline);
    auto status = app.child().wait();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code(), 0) << status->text() << "\n" << app.output();
}

// A dictation started with the shortcut: the overlay is shown and its page
// gets the status that says so.
void dictation_reaches_the_overlay(AppProcess& app)
{
    constexpr std::string_view received = "zorvane: overlay received zorvane://status";
    auto const before = count_of(app.output(), received);
    ASSERT_TRUE(press_keys({ "ctrl+shift+space" })) << app.output();
    EXPECT_TRUE(app.wait_for_lines(received, before + 1, kStepDeadline)) << app.output();
    auto const overlay = find_window_titled(kOverlayTitle);
    ASSERT_TRUE(overlay) << app.output();
    EXPECT_TRUE(test_support::wait_until([&] { return is_viewable(*overlay); })) << "the overlay was not shown\n" << app.output();
    ASSERT_TRUE(press_keys({ "Escape" })) << app.output();
}

// The application set up for a dictation, once both its pages listen.
core::ErrorOr<AppProcess> start_with_both_pages_up(test_support::ScratchHome const& home)
{
    set_up_dictation(home);
    auto app = TRY(AppProcess::start(ZORVANE_APP_BINARY, "commands,events"));
    both_pages_answer_again(app, "", kStartDeadline);
    return app;
}

// Sends `signal` to every web process of the application; their ids.
std::vector<pid_t> signal_web_processes(AppProcess& app, int signal)
{
    auto const found = web_processes_of(app.child().pid());
    EXPECT_FALSE(found.empty()) << "no web process found\n" << app.output();
    for (auto pid : found)
        EXPECT_EQ(::kill(pid, signal), 0) << pid;
    return found;
}

TEST(PageRecoveryEndToEnd, AKilledWebProcessIsReplacedAndADictationReachesTheOverlay)
{
    test_support::ScratchHome home;
    auto app = start_with_both_pages_up(home);
    ASSERT_TRUE(app) << app.error().text();
    auto const before = app->output();
    auto const killed = signal_web_processes(*app, SIGKILL);
    ASSERT_FALSE(killed.empty());

    EXPECT_TRUE(app->wait_for_line("the page of window \"main\" is loaded again (1 of 3): its web process crashed", kStepDeadline))
        << app->output();
    EXPECT_TRUE(app->wait_for_line("the page of window \"overlay\" is loaded again (1 of 3): its web process crashed", kStepDeadline))
        << app->output();
    both_pages_answer_again(*app, before, kStepDeadline);
    for (auto pid : web_processes_of(app->child().pid()))
        EXPECT_EQ(std::count(killed.begin(), killed.end(), pid), 0) << "a new web process shows the pages";

    dictation_reaches_the_overlay(*app);
    close_main_window_and_expect_status_zero(*app);
}

TEST(PageRecoveryEndToEnd, AStoppedWebProcessIsEndedAndItsPagesComeBack)
{
    test_support::ScratchHome home;
    auto app = start_with_both_pages_up(home);
    ASSERT_TRUE(app) << app.error().text();
    auto const before = app->output();
    auto const stopped = signal_web_processes(*app, SIGSTOP);
    ASSERT_FALSE(stopped.empty());
    // However the test ends, nothing it stopped is left stopped.
    struct Resume {
        std::vector<pid_t> pids;
        ~Resume()
        {
            for (auto pid : pids)
                (void)::kill(pid, SIGCONT);
        }
    } resume { stopped };

    EXPECT_TRUE(app->wait_for_line("is ended and its pages loaded again (1 of 3): it stopped answering", kStepDeadline)) << app->output();
    both_pages_answer_again(*app, before, kStepDeadline);

    dictation_reaches_the_overlay(*app);
    close_main_window_and_expect_status_zero(*app);
}

TEST(PageRecoveryEndToEnd, AStalledLoadOfTheOverlayIsLoadedAgainAndAnswers)
{
    test_support::ScratchHome home;
    set_up_dictation(home);
    // The pages' script has one address, and the web process they share
    // loads it once, for whichever page asks first: the hold takes that one
    // load, whoever made it, so the overlay's page always waits for it.
    ScopedVariable hold("ZORVANE_HOLD_ASSET_FOR_TESTING", "*:.js");
    auto app = AppProcess::start(ZORVANE_APP_BINARY, "commands,events");
    ASSERT_TRUE(app) << app.error().text();

    ASSERT_TRUE(app->wait_for_line("zorvane: holding the request for /assets/", kStartDeadline)) << app->output();
    EXPECT_TRUE(app->wait_for_line("the page of window \"overlay\" is loaded again (1 of 3): its script sent nothing", kStepDeadline))
        << app->output();
    // The main page may come up late too, or be loaded again itself: its
    // script is the same address, and the web process they share fetches
    // it once for both.
    both_pages_answer_again(*app, "", kStepDeadline);

    dictation_reaches_the_overlay(*app);
    close_main_window_and_expect_status_zero(*app);
}

TEST(PageRecoveryEndToEnd, AFailedLoadOfTheMainPageIsLoadedAgainAndAnswers)
{
    test_support::ScratchHome home;
    ScopedVariable fail("ZORVANE_FAIL_ASSET_FOR_TESTING", "main:index.html");
    auto app = AppProcess::start(ZORVANE_APP_BINARY);
    ASSERT_TRUE(app) << app.error().text();

    ASSERT_TRUE(app->wait_for_line("zorvane: failing the request for /index.html", kStartDeadline)) << app->output();
    EXPECT_TRUE(app->wait_for_line("the page of window \"main\" is loaded again (1 of 3): its load failed", kStepDeadline)) << app->output();
    both_pages_answer_again(*app, "", kStepDeadline);
    close_main_window_and_expect_status_zero(*app);
}

TEST(PageRecoveryEndToEnd, APageGivenUpIsBroughtBackWhenASecondStartAsksForTheWindow)
{
    test_support::ScratchHome home;
    std::optional<AppProcess> first;
    {
        // The document, not a script: the pages' scripts have one address,
        // and their shared web process fetches it once for both pages, so
        // the overlay's fetch might bring the main page its script.
        ScopedVariable hold("ZORVANE_HOLD_ASSET_FOR_TESTING", "main:index.html:4");
        auto started = AppProcess::start(ZORVANE_APP_BINARY);
        ASSERT_TRUE(started) << started.error().text();
        first.emplace(std::move(*started));
    }
    ASSERT_TRUE(first->wait_for_line("the page of window \"main\" is left as it is after 3 attempts in a row", kGiveUpDeadline))
        << first->output();
    EXPECT_EQ(count_of(first->output(), kMainAnswered), 0u) << first->output();

    auto second = AppProcess::start(ZORVANE_APP_BINARY);
    ASSERT_TRUE(second) << second.error().text();
    auto const& said = second->drain(kStartDeadline);
    auto ended = second->child().wait();
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->code(), 0) << ended->text() << "\n" << said;

    EXPECT_TRUE(first->wait_for_line("the page of window \"main\" is loaded again: the window was asked for", kStepDeadline)) << first->output();
    EXPECT_EQ(count_of(first->output(), "zorvane: holding the request for /index.html"), 4u) << first->output();
    EXPECT_TRUE(first->wait_for_line(kMainAnswered, kStepDeadline)) << first->output();
    close_main_window_and_expect_status_zero(*first);
}

}
}

// The real binary ended by a signal, as a desktop session's logout, a
// terminal's Ctrl+C or hang-up, or `kill` end it: a toggle dictation is
// recording when the signal comes, and the program must end the way
// closing its main window ends it: exit status 0, the recording (possibly
// private speech) gone from the temporary directory, the recognition worker
// ended. And a start removes the recordings that a killed run left behind,
// but never one whose process still runs.
#include "app_process.h"
#include "keyboard.h"
#include "x11_windows.h"

#include "core/child_process.h"
#include "desktop/repository/repository_file.h"
#include "support/file_contents.h"
#include "support/microphone_stream.h"
#include "support/model_directory.h"
#include "support/process_watch.h"
#include "support/scratch_home.h"
#include "support/source_root.h"
#include "support/wait_until.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace app_e2e {
namespace {

using namespace std::chrono_literals;

constexpr auto kStartDeadline = std::chrono::seconds(90);
// Quitting takes a fraction of a second; the limit only bounds the fault.
constexpr auto kQuitDeadline = std::chrono::seconds(30);
constexpr char const* kMainTitle = "Zorvane｜本地语音工作台";

// The application as a user who dictates has it: an installed model with
// the stand-in worker, local refinement, the shortcut in toggle mode.
class DictationHome {
public:
    DictationHome()
    {
        ::setenv("ZORVANE_STANDIN_TEXT", "今天天气很好", 1);
        ::setenv("ZORVANE_MODEL_PATH", (m_home.path() / "model").c_str(), 1);
        test_support::write_model_directory(m_home.path() / "model");
        desktop::RepositoryFile seeded;
        seeded.settings.textRefinerProvider = desktop::TextRefinerProvider::LocalRules;
        seeded.settings.shortcutMode = core::ShortcutMode::Toggle;
        std::filesystem::create_directories(m_home.data_dir());
        test_support::write_file(m_home.data_dir() / desktop::kDataFileName, *desktop::write_repository_file(seeded));
    }
    DictationHome(DictationHome const&) = delete;
    DictationHome& operator=(DictationHome const&) = delete;
    ~DictationHome()
    {
        for (char const* name : { "ZORVANE_STANDIN_TEXT", "ZORVANE_MODEL_PATH" })
            ::unsetenv(name);
    }

    std::filesystem::path temp_dir() const { return m_home.temp_dir(); }

    // The recordings in the temporary directory, by name.
    std::vector<std::string> recordings() const
    {
        std::vector<std::string> found;
        for (auto const& entry : std::filesystem::directory_iterator(temp_dir())) {
            if (entry.path().filename().string().starts_with("zorvane-recording-"))
                found.push_back(entry.path().filename().string());
        }
        std::ranges::sort(found);
        return found;
    }

private:
    test_support::ScratchHome m_home;
};

// The child of `parent` running the worker script; none when there is none.
std::optional<pid_t> worker_of(pid_t parent)
{
    for (auto const& entry : std::filesystem::directory_iterator("/proc")) {
        auto const name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        auto const stat = test_support::read_file(entry.path() / "stat").value_or("");
        auto const close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        // After ")": " <state> <ppid> ...".
        int ppid = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %*c %d", &ppid) != 1 || ppid != parent)
            continue;
        auto const command = test_support::read_file(entry.path() / "cmdline").value_or("");
        if (command.find("zorvane_worker.py") != std::string::npos)
            return pid_t(std::stoi(name));
    }
    return std::nullopt;
}

std::string recording_name(pid_t pid, int number) { return fmt::format("zorvane-recording-{}-1765000000000000000-{}.wav", pid, number); }

// Waits, within the limit, for the program to end and answers its status;
// one still running then is killed, and the test fails with its output.
std::optional<core::ExitStatus> ended_status(AppProcess& app)
{
    bool const ended = test_support::wait_until_ended(app.child().pid(), kQuitDeadline);
    app.drain(5s);
    if (!ended) {
        (void)app.child().kill_and_wait();
        ADD_FAILURE() << "the program was still running " << kQuitDeadline.count() << " s after the signal\n" << app.output();
        return std::nullopt;
    }
    auto status = app.child().wait();
    if (!status) {
        ADD_FAILURE() << status.error().text();
        return std::nullopt;
    }
    return *status;
}

struct QuitSignal {
    char const* name;
    int number;
};

class QuitSignalEndToEnd : public testing::TestWithParam<QuitSignal> { };

TEST_P(QuitSignalEndToEnd, EndsARecordingProgramAsClosingItsWindowDoes)
{
    ASSERT_NE(std::getenv("ZORVANE_TEST_MIC_FIFO"), nullptr) << "run under tests/support/with-pulseaudio.sh";
    // The program keeps a signal it was started with ignored (nohup, a
    // background job), and it inherits ours: whoever ran the tests, the
    // one under test reaches it at its default.
    ASSERT_NE(std::signal(GetParam().number, SIG_DFL), SIG_ERR);
    DictationHome home;
    auto app = AppProcess::start(ZORVANE_APP_BINARY);
    ASSERT_TRUE(app) << app.error().text();
    ASSERT_TRUE(app->wait_for_line("zorvane: main get_status answered", kStartDeadline)) << app->output();

    ASSERT_TRUE(press_keys({ "ctrl+shift+space" }));
    ASSERT_TRUE(test_support::wait_until(test_support::microphone_is_streaming)) << "the shortcut opened no microphone\n" << app->output();
    pid_t const pid = app->child().pid();
    // Speech that may be private: the recording reaches its file while it
    // is made.
    ASSERT_EQ(std::system((test_support::source_root().string() + "/tests/support/speak-into-mic.sh 'private words' >/dev/null").c_str()), 0);
    ASSERT_TRUE(test_support::wait_until([&] { return !home.recordings().empty(); })) << "no recording was made\n" << app->output();
    EXPECT_TRUE(home.recordings().front().starts_with(fmt::format("zorvane-recording-{}-", pid))) << home.recordings().front();
    auto const worker = worker_of(pid);
    ASSERT_TRUE(worker) << "no recognition worker runs\n" << app->output();

    ASSERT_EQ(::kill(pid, GetParam().number), 0);
    auto const status = ended_status(*app);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code(), 0) << status->text() << "\n" << app->output();
    EXPECT_EQ(home.recordings(), std::vector<std::string> {}) << app->output();
    EXPECT_TRUE(test_support::wait_until_ended(*worker, kQuitDeadline)) << "the worker " << *worker << " outlived the program\n" << app->output();
}

INSTANTIATE_TEST_SUITE_P(Signals, QuitSignalEndToEnd,
    testing::Values(QuitSignal { "SIGTERM", SIGTERM }, QuitSignal { "SIGINT", SIGINT }, QuitSignal { "SIGHUP", SIGHUP }),
    [](auto const& info) { return std::string(info.param.name); });

TEST(StaleRecordingEndToEnd, AStartRemovesTheRecordingsOfEndedProcessesAndKeepsALiveOnes)
{
    DictationHome home;
    auto live = core::ChildProcess::spawn({ .program = "/bin/sleep", .arguments = { "300" }, .stdin_mode = core::Stdio::Discarded, .stdout_mode = core::Stdio::Discarded });
    ASSERT_TRUE(live) << live.error().text();
    auto const left = recording_name(test_support::ended_process_pid(), 1);
    auto const recording = recording_name(live->pid(), 2);
    test_support::write_file(home.temp_dir() / left, "RIFF speech of a killed run");
    test_support::write_file(home.temp_dir() / recording, "RIFF speech being recorded");

    auto app = AppProcess::start(ZORVANE_APP_BINARY);
    ASSERT_TRUE(app) << app.error().text();
    ASSERT_TRUE(app->wait_for_line("zorvane: main get_status answered", kStartDeadline)) << app->output();
    EXPECT_EQ(home.recordings(), std::vector<std::string> { recording }) << app->output();

    ASSERT_TRUE(close_window_titled(kMainTitle));
    auto const status = ended_status(*app);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code(), 0) << status->text() << "\n" << app->output();
    EXPECT_EQ(test_support::read_file(home.temp_dir() / recording), std::optional<std::string>("RIFF speech being recorded"));
    (void)live->kill_and_wait();
}

}
}

// The real binary with a recognition worker that leaves a descendant in a
// session of its own holding the worker's standard output: the automatic
// model load starts the worker at once, and the user then quits by closing
// the main window. The program must end promptly and by itself, whether
// the worker answered or is still silent on a request, although the
// descendant keeps the worker's output open for as long as it lives.
#include "app_process.h"
#include "report_on_failure.h"
#include "x11_windows.h"

#include "desktop/repository/repository_file.h"
#include "support/file_contents.h"
#include "support/model_directory.h"
#include "support/process_watch.h"
#include "support/scratch_home.h"
#include "support/session_descendant.h"
#include "support/wait_until.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace app_e2e {
namespace {

using namespace std::chrono_literals;

constexpr auto kStartDeadline = std::chrono::seconds(90);
// The descendant holds the worker's output until the test ends it, so a
// quit that waited for that output would never end; a sound one takes a
// fraction of a second. The limit only bounds the fault.
constexpr auto kQuitDeadline = std::chrono::seconds(120);
constexpr char const* kMainTitle = "Zorvane｜本地语音工作台";

// The application with an installed model and the automatic load on, its
// worker interpreter the wrapper that leaves the descendant. The worker
// logs every request it receives; `scenario` (JSON, may be empty) steers
// its answers.
class WorkerWithDescendant {
public:
    explicit WorkerWithDescendant(std::string const& scenario)
        : m_descendant(m_home.path(), "/usr/bin/python3")
    {
        ::setenv("ZORVANE_MODEL_PATH", (m_home.path() / "model").c_str(), 1);
        test_support::write_model_directory(m_home.path() / "model");
        ::setenv("ZORVANE_PYTHON", m_descendant.script().c_str(), 1);
        ::setenv("ZORVANE_WORKER_SCRIPT", (test_support::source_root() / "services/asr-worker/zorvane_worker.py").c_str(), 1);
        ::setenv("ZORVANE_STANDIN_LOG", requests_log().c_str(), 1);
        if (scenario.empty()) {
            ::unsetenv("ZORVANE_STANDIN_SCENARIO");
        } else {
            test_support::write_file(m_home.path() / "scenario.json", scenario);
            ::setenv("ZORVANE_STANDIN_SCENARIO", (m_home.path() / "scenario.json").c_str(), 1);
        }
        desktop::RepositoryFile seeded;
        seeded.settings.autoLoadModel = true;
        std::filesystem::create_directories(m_home.data_dir());
        test_support::write_file(m_home.data_dir() / desktop::kDataFileName, *desktop::write_repository_file(seeded));
    }
    WorkerWithDescendant(WorkerWithDescendant const&) = delete;
    WorkerWithDescendant& operator=(WorkerWithDescendant const&) = delete;
    ~WorkerWithDescendant()
    {
        for (char const* name : { "ZORVANE_MODEL_PATH", "ZORVANE_PYTHON", "ZORVANE_WORKER_SCRIPT", "ZORVANE_STANDIN_LOG", "ZORVANE_STANDIN_SCENARIO" })
            ::unsetenv(name);
    }

    std::filesystem::path requests_log() const { return m_home.path() / "requests.log"; }
    bool received(std::string_view method) const
    {
        auto const log = test_support::read_file(requests_log()).value_or("");
        return log.find("\"method\": \"" + std::string(method) + "\"") != std::string::npos
            || log.find("\"method\":\"" + std::string(method) + "\"") != std::string::npos;
    }
    test_support::SessionDescendant const& descendant() const { return m_descendant; }

private:
    test_support::ScratchHome m_home;
    // Declared after the home it lives in; its destructor kills every
    // descendant it started, by the pid each run wrote down.
    test_support::SessionDescendant m_descendant;
};

// Closes the main window and waits, up to the limit, for the program to
// end; a program still running then is killed so that nothing is left.
void close_and_expect_prompt_exit(AppProcess& app)
{
    ASSERT_TRUE(close_window_titled(kMainTitle));
    bool const ended = test_support::wait_until_ended(app.child().pid(), kQuitDeadline);
    if (!ended)
        (void)app.child().kill_and_wait();
    ASSERT_TRUE(ended) << "the program was still running " << kQuitDeadline.count() << " s after its window was closed\n" << app.output();
    auto status = app.child().wait();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code(), 0) << status->text() << "\n" << app.drain(5s);
}

// The program with a worker whose descendant holds its output, the worker
// following `rules`: once the automatic load has reached the worker,
// closing the window ends the program promptly, the descendant still alive.
void expect_prompt_quit_with_worker(std::string const& rules)
{
    WorkerWithDescendant worker(rules);
    auto app = AppProcess::start(ZORVANE_APP_BINARY);
    ASSERT_TRUE(app) << app.error().text();
    ReportOnFailure report(*app, "the program");
    ASSERT_TRUE(app->wait_for_line("zorvane: main get_status answered", kStartDeadline)) << app->output();
    ASSERT_TRUE(test_support::wait_until([&] { return worker.received("load"); })) << "the automatic load never reached the worker\n"
                                                                                  << app->output();

    close_and_expect_prompt_exit(*app);
    EXPECT_TRUE(worker.descendant().first_alive()) << "the descendant ended with the program: nothing held the output";
}

TEST(WorkerDescendantEndToEnd, ClosingTheWindowWithTheWorkerAnsweringEndsPromptly)
{
    expect_prompt_quit_with_worker("");
}

// The worker takes the load and never answers it (it stops reading and
// waits to be killed): the load waits for its time-out of two minutes,
// holding the worker. Quitting must not wait for it.
TEST(WorkerDescendantEndToEnd, ClosingTheWindowWhileTheWorkerIsSilentOnTheLoadEndsPromptly)
{
    expect_prompt_quit_with_worker(R"({"rules": [{"method": "load", "hang": true}]})");
}

}
}

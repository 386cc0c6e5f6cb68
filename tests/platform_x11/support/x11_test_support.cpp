#include "support/x11_test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <thread>

#include <glib-unix.h>
#include <glib.h>

namespace x11_test {

using Clock = std::chrono::steady_clock;

namespace {

gboolean keep_source(gpointer) noexcept
{
    return G_SOURCE_CONTINUE;
}

gboolean keep_fd_source(int, GIOCondition, gpointer) noexcept
{
    return G_SOURCE_CONTINUE;
}

// While it lives, this thread's loop also wakes for output on `fd` and at
// least every few milliseconds, so a wait in the loop can read the output
// as soon as it comes and still watch its deadline.
class LoopWakeUps {
public:
    explicit LoopWakeUps(int fd)
        : m_output(g_unix_fd_add(fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), keep_fd_source, nullptr))
        , m_tick(g_timeout_add(5, keep_source, nullptr))
    {
    }
    ~LoopWakeUps()
    {
        g_source_remove(m_output);
        g_source_remove(m_tick);
    }
    LoopWakeUps(LoopWakeUps const&) = delete;
    LoopWakeUps& operator=(LoopWakeUps const&) = delete;

private:
    guint m_output;
    guint m_tick;
};

enum class ReadState {
    Line,
    Nothing,
    Ended,
};

// A line that is there already, with its line feed (the last line of the
// output may have none). One earlier read may have taken several lines
// off the pipe: those are in the reader although the pipe has nothing new
// to poll, and a read whose deadline has passed still answers them.
ReadState read_ready_line(core::LineReader& reader, std::string& line)
{
    std::array<pollfd, 1> fds { pollfd { reader.fd().get(), POLLIN, 0 } };
    auto ready = core::sys::poll(fds, 0);
    if (!ready)
        return ReadState::Ended;
    // The programs write whole lines, so the rest of one follows at once.
    auto read = reader.read_line(*ready == 0 ? Clock::now() : Clock::now() + kWaitLimit);
    if (!read || read->kind == core::LineRead::Kind::EndOfInput)
        return ReadState::Ended;
    if (read->kind != core::LineRead::Kind::Line)
        return ReadState::Nothing;
    line = std::move(read->line);
    return ReadState::Line;
}

// The next line of the reader, running this thread's loop while it waits.
ReadState next_line(core::LineReader& reader, Clock::time_point deadline, std::string& line)
{
    LoopWakeUps wake_ups(reader.fd().get());
    while (Clock::now() < deadline) {
        auto state = read_ready_line(reader, line);
        if (state != ReadState::Nothing)
            return state;
        g_main_context_iteration(nullptr, TRUE);
    }
    return ReadState::Nothing;
}

// The rest of the next line that starts with `prefix`, without its line
// feed; none at the end of the output or at the deadline. Every line read
// on the way is added to `story`.
std::optional<std::string> next_report(core::LineReader& reader, std::string_view prefix, Clock::time_point deadline, std::string& story)
{
    std::string line;
    while (next_line(reader, deadline, line) == ReadState::Line) {
        story += line;
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        else
            story += '\n';
        if (line.starts_with(prefix))
            return line.substr(prefix.size());
    }
    return std::nullopt;
}

}

void pump_pending()
{
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

bool pump_until(std::function<bool()> const& done, Clock::duration limit)
{
    auto deadline = Clock::now() + limit;
    while (!done() && Clock::now() < deadline) {
        pump_pending();
        if (!done())
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return done();
}

Result run_command(std::vector<std::string> const& command)
{
    core::SpawnOptions options {
        .program = command.front(),
        .arguments = { command.begin() + 1, command.end() },
        .search_path = core::sys::SearchPath::Yes,
        .stdin_mode = core::Stdio::Discarded,
    };
    auto child = core::ChildProcess::spawn(options);
    if (!child) {
        ADD_FAILURE() << command.front() << ": " << child.error().text();
        return {};
    }
    core::LineReader reader(child->take_stdout());
    Result result;
    auto deadline = Clock::now() + kWaitLimit;
    std::string line;
    ReadState state = ReadState::Line;
    while ((state = next_line(reader, deadline, line)) == ReadState::Line)
        result.output += line;
    // Its output ended because it exits; only one that overran is killed.
    auto status = state == ReadState::Ended ? child->wait() : child->kill_and_wait();
    if (status && status->code())
        result.exit_code = *status->code();
    return result;
}

TestWindow::TestWindow(core::ChildProcess process, core::LineReader reader, unsigned long window)
    : m_process(std::move(process))
    , m_stdin(m_process.take_stdin())
    , m_reader(std::move(reader))
    , m_window(window)
{
}

TestWindow TestWindow::open(ClearAfterReport clear)
{
    core::SpawnOptions options { .program = ZORVANE_X11_TEST_WINDOW };
    if (clear == ClearAfterReport::Yes)
        options.arguments.push_back("--clear");
    auto child = core::ChildProcess::spawn(options);
    if (!child)
        throw std::runtime_error("cannot start the test window: " + child.error().text());
    core::LineReader reader(child->take_stdout());
    std::string story;
    if (auto window = next_report(reader, "ready ", Clock::now() + kWaitLimit, story))
        return TestWindow(std::move(*child), std::move(reader), std::stoul(*window));
    throw std::runtime_error("the test window did not report the focus; it wrote:\n" + story);
}

std::string TestWindow::wait_for_text(std::string const& text)
{
    auto deadline = Clock::now() + kWaitLimit;
    while (m_last_text != text) {
        auto changed = next_report(m_reader, "text ", deadline, m_story);
        if (!changed)
            break;
        m_last_text = std::move(*changed);
    }
    return m_last_text;
}

void TestWindow::close()
{
    m_stdin.reset();
    (void)m_process.kill_and_wait();
}

}

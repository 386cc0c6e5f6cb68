#include "support/x11_test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <thread>

#include <glib.h>

namespace x11_test {

using Clock = std::chrono::steady_clock;

namespace {

enum class ReadState {
    Line,
    Nothing,
    Ended,
};

// One line of the reader, if one arrives within `slice` (zero: only what
// is there already); the line feed is dropped.
ReadState read_line_within(core::LineReader& reader, std::chrono::milliseconds slice, std::string& line)
{
    std::array<pollfd, 1> fds { pollfd { reader.fd().get(), POLLIN, 0 } };
    auto ready = core::sys::poll(fds, static_cast<int>(slice.count()));
    if (!ready)
        return ReadState::Ended;
    if (*ready == 0)
        return ReadState::Nothing;
    // Something is there; the child writes whole lines, so the rest of one
    // follows at once.
    auto read = reader.read_line(Clock::now() + kWaitLimit);
    if (!read || read->kind == core::LineRead::Kind::EndOfInput)
        return ReadState::Ended;
    if (read->kind == core::LineRead::Kind::TimedOut)
        return ReadState::Nothing;
    line = std::move(read->line);
    if (!line.empty() && line.back() == '\n')
        line.pop_back();
    return ReadState::Line;
}

// The rest of the next line that starts with `prefix`, pumping this
// thread's loop meanwhile; none at the end of the output or the deadline.
std::optional<std::string> next_report(core::LineReader& reader, std::string_view prefix, Clock::time_point deadline, std::chrono::milliseconds slice)
{
    while (Clock::now() < deadline) {
        pump_pending();
        std::string line;
        auto state = read_line_within(reader, slice, line);
        if (state == ReadState::Ended)
            return std::nullopt;
        if (state == ReadState::Line && line.starts_with(prefix))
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

CommandResult run_command(std::vector<std::string> const& command, PumpWhileRunning pump)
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
    CommandResult result;
    auto deadline = Clock::now() + kWaitLimit;
    while (Clock::now() < deadline) {
        if (pump == PumpWhileRunning::Yes)
            pump_pending();
        auto read = reader.read_line(Clock::now() + kPumpSlice);
        if (!read || read->kind == core::LineRead::Kind::EndOfInput)
            break;
        // Kept as read: the output's own line feeds are part of it.
        if (read->kind == core::LineRead::Kind::Line)
            result.output += read->line;
    }
    auto status = child->kill_and_wait();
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
    if (auto window = next_report(reader, "ready ", Clock::now() + kWaitLimit, kPumpSlice))
        return TestWindow(std::move(*child), std::move(reader), std::stoul(*window));
    throw std::runtime_error("the test window did not report the focus");
}

std::string TestWindow::wait_for_text(std::string const& text, std::chrono::milliseconds slice)
{
    auto deadline = Clock::now() + kWaitLimit;
    while (m_last_text != text) {
        auto changed = next_report(m_reader, "text ", deadline, slice);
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

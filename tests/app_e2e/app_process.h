// AppProcess: the real `zorvane` binary started as a child, with its
// diagnostic log on (the commands, and the events when asked for) and its
// standard error read line by line, for the end-to-end test and the
// start-up benchmark. `report` is what a failing test prints: how the last
// wait ended (the line seen, the output's end, or the wait's limit) and
// everything the program wrote. Used by one thread.
#pragma once

#include "core/child_process.h"
#include "core/child_process_io.h"

#include <chrono>
#include <cstdlib>
#include <fmt/format.h>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app_e2e {

class AppProcess {
public:
    // The child inherits this process's environment, with ZORVANE_LOG set
    // to `log`.
    static core::ErrorOr<AppProcess> start(std::string const& binary, char const* log = "commands")
    {
        ::setenv("ZORVANE_LOG", log, 1);
        auto child = TRY(core::ChildProcess::spawn({
            .program = binary,
            .stdin_mode = core::Stdio::Discarded,
            .stdout_mode = core::Stdio::Discarded,
            .stderr_mode = core::Stdio::Piped,
        }));
        auto stderr_fd = child.take_stderr();
        return AppProcess(std::move(child), std::move(stderr_fd));
    }

    // The child gets only `environment` ("NAME=value" each) and ZORVANE_LOG,
    // none of this process's variables, as `env -i` gives them.
    static core::ErrorOr<AppProcess> start_in_environment(std::string const& binary, std::vector<std::string> environment, char const* log = "commands")
    {
        std::vector<std::string> arguments { "-i" };
        arguments.insert(arguments.end(), environment.begin(), environment.end());
        arguments.push_back(fmt::format("ZORVANE_LOG={}", log));
        arguments.push_back(binary);
        // `env` replaces itself with the binary, so the child is the binary.
        auto child = TRY(core::ChildProcess::spawn({
            .program = "/usr/bin/env",
            .arguments = std::move(arguments),
            .stdin_mode = core::Stdio::Discarded,
            .stdout_mode = core::Stdio::Discarded,
            .stderr_mode = core::Stdio::Piped,
        }));
        auto stderr_fd = child.take_stderr();
        return AppProcess(std::move(child), std::move(stderr_fd));
    }

    // Reads standard error until a line holding `needle` (one read before
    // counts); false when the output ended or the deadline passed first.
    // Everything read is kept.
    bool wait_for_line(std::string_view needle, std::chrono::seconds within)
    {
        m_waited_for = fmt::format("a line holding \"{}\" (within {} s)", needle, within.count());
        if (m_output.find(needle) != std::string::npos)
            return found();
        auto const deadline = std::chrono::steady_clock::now() + within;
        for (;;) {
            auto read = m_reader.read_line(deadline);
            if (!read || read->kind != core::LineRead::Kind::Line)
                return stopped(read);
            m_output += read->line;
            if (read->line.find(needle) != std::string::npos)
                return found();
        }
    }

    // Like `wait_for_line`, until `count` lines hold `needle`.
    bool wait_for_lines(std::string_view needle, std::size_t count, std::chrono::seconds within)
    {
        m_waited_for = fmt::format("{} lines holding \"{}\" (within {} s)", count, needle, within.count());
        auto const deadline = std::chrono::steady_clock::now() + within;
        while (occurrences(needle) < count) {
            auto read = m_reader.read_line(deadline);
            if (!read || read->kind != core::LineRead::Kind::Line)
                return stopped(read);
            m_output += read->line;
        }
        return found();
    }

    // The rest of standard error, up to the end of the output.
    std::string const& drain(std::chrono::seconds within)
    {
        m_waited_for = fmt::format("the end of the output (within {} s)", within.count());
        auto const deadline = std::chrono::steady_clock::now() + within;
        for (;;) {
            auto read = m_reader.read_line(deadline);
            if (!read || read->kind != core::LineRead::Kind::Line) {
                (void)stopped(read);
                return m_output;
            }
            m_output += read->line;
        }
    }

    std::string const& output() const { return m_output; }

    // How the last wait ended, whether the program still runs, and its
    // whole output so far.
    std::string report()
    {
        auto const exited = m_child.has_exited();
        auto const state = !exited ? "whether it still runs is unknown" : *exited ? "it has exited" : "it still runs";
        return fmt::format("the last wait, for {}, {}; {}.\n--- the program's standard error ---\n{}--- end ---",
            m_waited_for.empty() ? "nothing yet" : m_waited_for, m_wait_end, state, m_output);
    }
    core::ChildProcess& child() { return m_child; }

private:
    AppProcess(core::ChildProcess child, core::Fd stderr_fd)
        : m_child(std::move(child))
        , m_reader(std::move(stderr_fd))
    {
    }

    bool found()
    {
        m_wait_end = "saw it";
        return true;
    }

    bool stopped(core::ErrorOr<core::LineRead> const& read)
    {
        if (!read)
            m_wait_end = fmt::format("failed to read: {}", read.error().text());
        else if (read->kind == core::LineRead::Kind::TimedOut)
            m_wait_end = "reached its limit";
        else if (read->kind == core::LineRead::Kind::EndOfInput)
            m_wait_end = "met the end of the output";
        else
            m_wait_end = "met a line too long to read";
        return false;
    }

    std::size_t occurrences(std::string_view needle) const
    {
        std::size_t count = 0;
        for (auto at = m_output.find(needle); at != std::string::npos; at = m_output.find(needle, at + needle.size()))
            ++count;
        return count;
    }

    core::ChildProcess m_child;
    core::LineReader m_reader;
    std::string m_output;
    std::string m_waited_for;
    std::string m_wait_end { "has not ended" };
};

}

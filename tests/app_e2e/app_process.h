// AppProcess: the real `zorvane` binary started as a child, with its
// diagnostic log on (the commands, and the events when asked for) and its
// standard error read line by line, for the end-to-end test and the
// start-up benchmark. Used by one thread.
#pragma once

#include "core/child_process.h"
#include "core/child_process_io.h"

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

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

    // Reads standard error until a line holding `needle` (one read before
    // counts); false when the output ended or the deadline passed first.
    // Everything read is kept.
    bool wait_for_line(std::string_view needle, std::chrono::seconds within)
    {
        if (m_output.find(needle) != std::string::npos)
            return true;
        auto const deadline = std::chrono::steady_clock::now() + within;
        for (;;) {
            auto read = m_reader.read_line(deadline);
            if (!read || read->kind != core::LineRead::Kind::Line)
                return false;
            m_output += read->line;
            if (read->line.find(needle) != std::string::npos)
                return true;
        }
    }

    // Like `wait_for_line`, until `count` lines hold `needle`.
    bool wait_for_lines(std::string_view needle, std::size_t count, std::chrono::seconds within)
    {
        auto const deadline = std::chrono::steady_clock::now() + within;
        while (occurrences(needle) < count) {
            auto read = m_reader.read_line(deadline);
            if (!read || read->kind != core::LineRead::Kind::Line)
                return false;
            m_output += read->line;
        }
        return true;
    }

    // The rest of standard error, up to the end of the output.
    std::string const& drain(std::chrono::seconds within)
    {
        auto const deadline = std::chrono::steady_clock::now() + within;
        for (;;) {
            auto read = m_reader.read_line(deadline);
            if (!read || read->kind != core::LineRead::Kind::Line)
                return m_output;
            m_output += read->line;
        }
    }

    std::string const& output() const { return m_output; }
    core::ChildProcess& child() { return m_child; }

private:
    AppProcess(core::ChildProcess child, core::Fd stderr_fd)
        : m_child(std::move(child))
        , m_reader(std::move(stderr_fd))
    {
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
};

}

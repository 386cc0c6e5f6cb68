// SessionDescendant: a wrapper program that leaves a descendant behind in
// a session of its own, holding the wrapper's standard output, and then
// runs the real program in its place.
//
// The wrapper is a shell script: `setsid sleep infinity &` (standard
// output inherited, so the pipe stays open while the sleep lives, whatever
// happens to the program's process group), the sleep's pid into a file,
// then `exec` of the program with the wrapper's arguments. Every run of
// the wrapper adds one descendant. The descendant is out of reach of a
// kill of the program's group and never ends by itself, so a wait for the
// output to end would never end either; the test ends the descendants
// when it goes away (or with end_all). Used by one thread.
#pragma once

#include "support/file_contents.h"
#include "support/process_watch.h"

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/stat.h>

namespace test_support {

class SessionDescendant {
public:
    SessionDescendant(std::filesystem::path const& directory, std::filesystem::path const& program)
        : m_script(directory / "leaves-a-session-descendant.sh")
        , m_pid_file(directory / "session-descendant.pid")
    {
        write_file(m_script, "#!/bin/sh\n"
                             "setsid sleep infinity </dev/null &\n"
                             "echo $! >> '"
                + m_pid_file.string() + "'\n"
                                        "exec '"
                + std::filesystem::absolute(program).string() + "' \"$@\"\n");
        ::chmod(m_script.c_str(), 0755);
    }
    SessionDescendant(SessionDescendant const&) = delete;
    SessionDescendant& operator=(SessionDescendant const&) = delete;
    ~SessionDescendant() { end_all(); }

    // Kills every descendant started so far.
    void end_all() const
    {
        for (pid_t started : pids())
            ::kill(started, SIGKILL);
    }

    std::filesystem::path const& script() const { return m_script; }

    // The descendants' pids, one per run of the wrapper.
    std::vector<pid_t> pids() const
    {
        std::vector<pid_t> found;
        std::istringstream lines(read_file(m_pid_file).value_or(""));
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty())
                found.push_back(static_cast<pid_t>(std::stol(line)));
        }
        return found;
    }

    // Whether the first descendant still lives: a kill of the program's
    // group does not reach it, so a test that sees it gone tested nothing.
    bool first_alive() const
    {
        auto started = pids();
        return !started.empty() && !process_has_ended(started.front());
    }

private:
    std::filesystem::path m_script;
    std::filesystem::path m_pid_file;
};

}

// Helpers of the tests that run against the private X display: pumping the
// GLib loop of the test's own thread while waiting, outside programs
// (xdotool, xclip) and the test window.
//
// Everything here is called on the test's main thread, the one that ran
// `gtk_init` when GTK is used at all; that thread's GtkMainThread serves
// the code under test.
#pragma once

#include "core/child_process.h"
#include "core/child_process_io.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace x11_test {

// Generous: a wait that runs out means the awaited thing never came.
inline constexpr std::chrono::seconds kWaitLimit { 10 };

// Runs the default GLib main context until `done` answers true or the limit
// passes; answers `done()` at the end.
bool pump_until(std::function<bool()> const& done, std::chrono::steady_clock::duration limit = kWaitLimit);

// Runs whatever the default GLib main context has ready, without waiting.
void pump_pending();

struct Result {
    int exit_code { -1 };
    std::string output;
};

// Runs the program to its end (or the wait limit), running this thread's
// loop meanwhile, since the program may need this process to answer it (a
// clipboard reader asks the clipboard's owner).
Result run_command(std::vector<std::string> const& command);

enum class ClearAfterReport {
    No,
    Yes, // the window empties its entry after reporting a text
};

// The small GTK window of tests/platform_x11/support/test_window.cpp in a
// process of its own, with the keyboard focus.
class TestWindow {
public:
    // Waits (pumping this thread's loop) until the window has the focus.
    static TestWindow open(ClearAfterReport clear = ClearAfterReport::No);

    pid_t pid() const { return m_process.pid(); }
    unsigned long window() const { return m_window; }

    // Waits, pumping the loop, for the entry's text to become `text`.
    // Answers the last text seen (empty when it never changed).
    std::string wait_for_text(std::string const& text);

    // Every line the window wrote while a wait read it (its key presses
    // among them), for a failure's message.
    std::string const& story() const { return m_story; }

    // Ends the process and waits for it.
    void close();

private:
    TestWindow(core::ChildProcess process, core::LineReader reader, unsigned long window);

    core::ChildProcess m_process;
    core::Fd m_stdin;
    core::LineReader m_reader;
    unsigned long m_window;
    std::string m_last_text;
    std::string m_story;
};

}

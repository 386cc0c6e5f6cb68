// WindowManager: openbox on the test's display for as long as the value
// lives. Without a window manager nothing minimises, raises or focuses an
// X11 window the way a desktop does (those requests go to the manager).
// The constructor waits until the manager has taken over the display
// (_NET_SUPPORTING_WM_CHECK on the root window). Used by one thread.
#pragma once

#include "core/child_process.h"
#include "core/child_process_io.h"
#include "support/wait_until.h"

#include <chrono>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

namespace test_support {

class WindowManager {
public:
    WindowManager()
    {
        auto started = core::ChildProcess::spawn({ .program = "openbox", .arguments = { "--sm-disable" }, .search_path = core::sys::SearchPath::Yes,
            .stdin_mode = core::Stdio::Discarded, .stdout_mode = core::Stdio::Discarded, .stderr_mode = core::Stdio::Discarded });
        if (!started) {
            ADD_FAILURE() << "openbox: " << started.error().text();
            return;
        }
        m_process = std::move(*started);
        if (wait_until([&] { return manager_is_running(); }))
            return;
        ADD_FAILURE() << "openbox did not take over the display";
    }

private:
    static bool manager_is_running()
    {
        auto xprop = core::ChildProcess::spawn({ .program = "xprop", .arguments = { "-root", "_NET_SUPPORTING_WM_CHECK" },
            .search_path = core::sys::SearchPath::Yes, .stdin_mode = core::Stdio::Discarded, .stdout_mode = core::Stdio::Piped,
            .stderr_mode = core::Stdio::Discarded });
        if (!xprop)
            return false;
        core::LineReader reader(xprop->take_stdout());
        auto line = reader.read_line(std::chrono::steady_clock::now() + std::chrono::seconds(30));
        (void)xprop->kill_and_wait();
        return line && line->kind == core::LineRead::Kind::Line && line->line.find("window id") != std::string::npos;
    }

    std::optional<core::ChildProcess> m_process;
};

}

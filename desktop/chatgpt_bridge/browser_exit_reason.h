// What a browser that ended during its start-up said about it.
//
// The launched browser's standard error is a pipe while the bridge waits
// for its DevTools endpoint. `StderrTail` reads what is there without
// waiting and keeps only the last `kKeptBytes` of it, so a browser that
// writes much can cost no more memory than that; `reason` gives its last
// lines for the user. Once the endpoint answers the bridge closes the pipe:
// Chromium-family browsers ignore SIGPIPE, so their later log lines fail
// quietly instead of filling a pipe nobody reads. Used by one thread.
#pragma once

#include "core/fd.h"

#include <cstddef>
#include <string>

namespace desktop {

class StderrTail {
public:
    static constexpr std::size_t kKeptBytes = 8192;
    static constexpr std::size_t kReasonLines = 3;
    static constexpr std::size_t kReasonBytes = 1000;

    // Switches `fd` to non-blocking reads; an empty Fd keeps nothing.
    explicit StderrTail(core::Fd fd);

    // Reads what has arrived (at most a few hundred kilobytes per call, so
    // a browser writing without pause cannot hold the caller); the end of
    // the stream and read errors just stop the reading.
    void drain();

    // The last `kReasonLines` lines that hold more than white space, in
    // their order, joined by " / ", invalid UTF-8 replaced, cut to their
    // last `kReasonBytes` bytes; empty when nothing was written.
    std::string reason() const;

    // Stops reading: the pipe's read end is closed.
    void close() { m_fd.reset(); }

private:
    core::Fd m_fd;
    std::string m_kept;
};

// "受控浏览器启动后随即退出（{status}）：{reason}" (the status as
// `ExitStatus::text` words it), or without a reason
// "受控浏览器启动后随即退出（{status}），没有留下说明。".
std::string browser_exit_text(std::string const& status, std::string const& reason);

}

// What the X11 latency benchmarks share: the figures they report, one
// long-running xdotool that presses the chord on command, and a main that
// restarts the benchmark on a private Xvfb of its own so it never grabs
// keys or types on the desktop it was started from. Used by one thread.
// Include after <benchmark/benchmark.h>: Xlib's macros would break it.
#pragma once

#include "core/child_process.h"
#include "core/child_process_io.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <gtk/gtk.h>
#include <unistd.h>

namespace bench_x11 {

using Clock = std::chrono::steady_clock;

// The median, the 90th percentile and the maximum, in milliseconds.
inline void report(benchmark::State& state, std::vector<double> samples)
{
    if (samples.empty())
        return;
    std::ranges::sort(samples);
    state.counters["median_ms"] = samples[samples.size() / 2];
    state.counters["p90_ms"] = samples[samples.size() * 9 / 10];
    state.counters["max_ms"] = samples.back();
}

inline double milliseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

// One xdotool for all presses, reading its commands from standard input
// as they come: the figure is its press, not its start-up.
class XdotoolFeed {
public:
    static std::optional<XdotoolFeed> start()
    {
        auto child = core::ChildProcess::spawn({
            .program = "xdotool",
            .arguments = { "-" },
            .search_path = core::sys::SearchPath::Yes,
            .stdout_mode = core::Stdio::Discarded,
        });
        if (!child)
            return std::nullopt;
        return XdotoolFeed(std::move(*child));
    }

    XdotoolFeed(XdotoolFeed&&) = default;
    ~XdotoolFeed()
    {
        m_commands.reset();
        (void)m_child.wait();
    }

    bool press_ctrl_shift_space(Clock::time_point deadline)
    {
        return core::write_all_before(m_commands, "key --delay 0 ctrl+shift+space\n", deadline).has_value();
    }

private:
    explicit XdotoolFeed(core::ChildProcess child)
        : m_child(std::move(child))
        , m_commands(m_child.take_stdin())
    {
    }

    core::ChildProcess m_child;
    core::Fd m_commands;
};

// Restarts this program under `with_xvfb` the first time (marked by
// `marker` in the environment), then initialises GTK and runs the
// benchmarks.
inline int run_on_private_display(char const* name, char const* marker, char const* with_xvfb, int argc, char** argv)
{
    if (std::getenv(marker) == nullptr) {
        setenv(marker, "1", 1);
        std::array<char, 4096> self {};
        if (readlink("/proc/self/exe", self.data(), self.size() - 1) <= 0) {
            fmt::print(stderr, "{}: cannot find its own executable\n", name);
            return 1;
        }
        std::vector<char*> arguments { const_cast<char*>(with_xvfb), self.data() };
        for (int i = 1; i < argc; ++i)
            arguments.push_back(argv[i]);
        arguments.push_back(nullptr);
        execv(with_xvfb, arguments.data());
        fmt::print(stderr, "{}: cannot start {}\n", name, with_xvfb);
        return 1;
    }
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(&argc, &argv)) {
        fmt::print(stderr, "{}: no display for GTK\n", name);
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}

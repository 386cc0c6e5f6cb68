// Drawing of the main window, watched from outside: starts a program (the
// real binary, or a floor that shows a page of the same size), copies its
// window "Zorvane｜本地语音工作台" every few milliseconds, and prints one
// line for bench/drawing.sh:
//
//   first_paint_ms  start to the first frame that shows the page's text
//   settled_ms      start to the last frame that differs from the one
//                   before (the window fully drawn), watched until nothing
//                   has changed for 3 s
//   cpu_ms          user + system time of the program and every process it
//                   started (WebKit's), over the first SECONDS after start
//   web_cpu_ms      the same for WebKit's web process alone
//   pss_kb rss_kb   memory of the family at that moment (Pss and VmRSS sums)
//
// Usage: app_drawing [--seconds N] [--frame file.ppm] [--trace] program [args...]
// The frame file receives the settled frame, for comparing drawings;
// --trace prints the time and ink of every new frame on standard error.
#include "bench/shell/bench_probe.h"
#include "core/child_process.h"
#include "bench/app/window_frames.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr char const* kTitle = "Zorvane｜本地语音工作台";
constexpr auto kCaptureEvery = 4ms;
constexpr auto kQuietFor = 3s;
constexpr auto kWatchAtMost = 28s;

double ms_since(Clock::time_point start, Clock::time_point at)
{
    return std::chrono::duration<double, std::milli>(at - start).count();
}

}

int main(int argc, char** argv)
{
    int seconds = 30;
    std::string frame_file;
    bool trace = false;
    int at = 1;
    for (; at < argc && std::strncmp(argv[at], "--", 2) == 0; ++at) {
        if (std::strcmp(argv[at], "--trace") == 0)
            trace = true;
        else if (std::strcmp(argv[at], "--seconds") == 0 && at + 1 < argc)
            seconds = std::atoi(argv[++at]);
        else if (std::strcmp(argv[at], "--frame") == 0 && at + 1 < argc)
            frame_file = argv[++at];
        else
            break;
    }
    if (at >= argc || std::strncmp(argv[at], "--", 2) == 0) {
        std::fprintf(stderr, "usage: app_drawing [--seconds N] [--frame file.ppm] [--trace] program [args...]\n");
        return 2;
    }
    auto frames = bench::WindowFrames::open();
    if (!frames) {
        std::fprintf(stderr, "app_drawing: no X display with MIT-SHM\n");
        return 1;
    }

    auto const start = Clock::now();
    auto child = core::ChildProcess::spawn({
        .program = argv[at],
        .arguments = std::vector<std::string>(argv + at + 1, argv + argc),
        .stdin_mode = core::Stdio::Discarded,
        .stdout_mode = core::Stdio::Discarded,
        .stderr_mode = core::Stdio::Discarded,
    });
    if (!child) {
        std::fprintf(stderr, "app_drawing: %s\n", child.error().text().c_str());
        return 1;
    }
    int const pid = child->pid();

    double first_paint = -1;
    double settled = -1;
    std::optional<bench::Frame> last;
    std::uint64_t last_hash = 0;
    auto changed_at = start;
    while (Clock::now() - start < kWatchAtMost) {
        auto const now = Clock::now();
        if (!last && !frames->find(kTitle)) {
            std::this_thread::sleep_for(1ms);
            continue;
        }
        if (auto frame = frames->capture()) {
            auto const hash = frame->hash();
            if (!last || hash != last_hash) {
                if (trace)
                    std::fprintf(stderr, "frame %.1f ms ink %d\n", ms_since(start, now), frame->ink());
                changed_at = now;
                settled = ms_since(start, now);
                last_hash = hash;
            }
            if (first_paint < 0 && frame->shows_text())
                first_paint = ms_since(start, now);
            last = std::move(frame);
        }
        if (first_paint >= 0 && now - changed_at > kQuietFor)
            break;
        std::this_thread::sleep_until(now + kCaptureEvery);
    }
    frames.reset();
    if (last && !frame_file.empty())
        (void)last->save_ppm(frame_file);

    std::this_thread::sleep_until(start + std::chrono::seconds(seconds));
    auto const cpu = bench::cpu_ms_of_family(pid);
    int const web = bench::web_process_of(pid);
    auto const web_cpu = web != 0 ? bench::cpu_ms_of(web) : 0;
    auto const memory = bench::memory_of_family(pid);
    (void)child->kill_and_wait();

    if (first_paint < 0) {
        std::fprintf(stderr, "app_drawing: the window never showed its text\n");
        return 1;
    }
    std::printf("first_paint_ms=%.1f settled_ms=%.1f cpu_ms=%lld web_cpu_ms=%lld pss_kb=%lld rss_kb=%lld\n", first_paint, settled,
        static_cast<long long>(cpu), static_cast<long long>(web_cpu), static_cast<long long>(memory.pss_kb),
        static_cast<long long>(memory.rss_kb));
    return 0;
}

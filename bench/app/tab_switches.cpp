/*
 * Clicks through the page's tabs by script and measures each switch from outside the page, by
 * polling the web process's CPU time and, in Paint mode, the window's pixels as well. A switch
 * counts as finished once nothing measured has changed for kQuietFor, and the next click waits for
 * that. Memory is read before the first click and after the last. The measuring call blocks for
 * the whole run, so it belongs on a thread other than the one that runs the page's scripts.
 */
#include "tab_switches.h"

#include "bench/app/window_frames.h"
#include "bench/shell/bench_probe.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>
#include <thread>
#include <unistd.h>

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// These must equal the page's data-tab values, which the click script selects by; app_tabs also
// expects six switches.
constexpr std::array kTabs { "home", "transcription", "refinement", "history", "dictionary", "settings" };
// CPU times move in clock ticks (10 ms); a web process that has not used
// one for this long has finished the switch.
constexpr auto kQuietFor = 400ms;
constexpr auto kPollEvery = 10ms;
constexpr auto kCaptureEvery = 2ms;
// Bounds each wait, so a page that never comes to rest, such as one with an endless animation,
// cannot hang the run.
constexpr auto kSwitchAtMost = 60s;
// The main window's title, the application's and the floor's alike.
constexpr char const* kTitle = "Zorvane｜本地语音工作台";

double ms_between(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Waits until the web process's CPU time stops growing; answers when it
// last grew.
Clock::time_point wait_for_quiet(int web, Clock::time_point since)
{
    auto last_cpu = cpu_ms_of(web);
    auto last_change = since;
    auto const deadline = since + kSwitchAtMost;
    while (Clock::now() < deadline) {
        std::this_thread::sleep_for(kPollEvery);
        auto const now = Clock::now();
        auto const cpu = cpu_ms_of(web);
        if (cpu != last_cpu) {
            last_cpu = cpu;
            last_change = now;
        } else if (now - last_change >= kQuietFor) {
            break;
        }
    }
    // The time of the last growth, not of the exit, keeps the quiet period out of the result:
    // growth last seen 120 ms after since gives 120 ms, though the loop ends after 520 ms or
    // later. With no growth the answer is since itself.
    return last_change;
}

// Copies the window until neither its pixels nor the web process's CPU
// time have changed for a while; fills in the switch's paint times.
void watch_frames(WindowFrames& frames, int web, Clock::time_point start, std::uint64_t before, TabSwitch& one)
{
    auto last_hash = before;
    auto last_cpu = cpu_ms_of(web);
    auto last_change = start;
    for (auto const deadline = start + kSwitchAtMost; Clock::now() < deadline;) {
        auto const frame = frames.capture();
        auto const now = Clock::now();
        // The first change is told by first_paint_ms still being negative, while drawn_ms is
        // overwritten each time. Frames changing at 18 ms and 62 ms give 18 and 62.
        if (frame && frame->hash() != last_hash) {
            last_hash = frame->hash();
            if (one.first_paint_ms < 0)
                one.first_paint_ms = ms_between(start, now);
            one.drawn_ms = ms_between(start, now);
            last_change = now;
        }
        // CPU use alone also extends the watch, since the web process may still be working towards
        // a frame not yet shown.
        if (auto const cpu = cpu_ms_of(web); cpu != last_cpu) {
            last_cpu = cpu;
            last_change = now;
        }
        if (now - last_change >= kQuietFor)
            break;
        std::this_thread::sleep_until(now + kCaptureEvery);
    }
}

}

Watch watch_from_environment()
{
    // Presence alone decides: even a value of "0" selects Paint.
    return std::getenv("ZORVANE_TABS_PAINT") != nullptr ? Watch::Paint : Watch::Cpu;
}

TabFigures measure_tab_switches(std::function<void(std::string const&)> const& run_script, std::string const& first_tab, Watch watch)
{
    TabFigures figures;
    int web = 0;
    for (auto const deadline = Clock::now() + 30s; web == 0 && Clock::now() < deadline; std::this_thread::sleep_for(50ms))
        web = web_process_of(getpid());
    // Giving up returns no switches, which app_tabs reports as a page that never became ready.
    if (web == 0)
        return figures;
    std::unique_ptr<WindowFrames> frames;
    if (watch == Watch::Paint) {
        frames = WindowFrames::open();
        // On timeout the reset pointer ends the loop through its own condition, and the check
        // below returns.
        for (auto const deadline = Clock::now() + 30s; frames && !frames->find(kTitle); std::this_thread::sleep_for(50ms)) {
            if (Clock::now() >= deadline)
                frames.reset();
        }
        if (!frames)
            return figures;
        figures.painted = true;
    }
    (void)wait_for_quiet(web, Clock::now());
    figures.idle_pss_kb = memory_with_children().pss_kb;
    figures.idle_web_pss_kb = memory_of(web).pss_kb;
    figures.idle_web = pss_parts_of(web);

    // The tab already shown goes last, so that each click really changes the tab. With
    // "transcription" first, the order is home, refinement, history, dictionary, settings,
    // transcription.
    std::vector<std::string> order(kTabs.begin(), kTabs.end());
    std::erase(order, first_tab);
    order.push_back(first_tab);
    for (auto const& tab : order) {
        std::uint64_t before = 0;
        if (frames) {
            auto const frame = frames->capture();
            before = frame ? frame->hash() : 0;
        }
        // The counters and the clock are read before the click is sent, so the whole switch falls
        // inside the differences.
        auto const web_before = cpu_ns_of(web);
        auto const ui_before = cpu_ns_of(getpid());
        auto const start = Clock::now();
        if (std::getenv("ZORVANE_TABS_TRACE") != nullptr)
            std::fprintf(stderr, "switch %s at %.6f\n", tab.c_str(), std::chrono::duration<double>(start.time_since_epoch()).count());
        run_script("document.querySelector('[data-tab=\"" + tab + "\"]').click();");
        TabSwitch one { .tab = tab };
        if (frames)
            watch_frames(*frames, web, start, before, one);
        else
            one.wall_ms = ms_between(start, wait_for_quiet(web, start));
        one.web_cpu_ms = double(cpu_ns_of(web) - web_before) / 1e6;
        one.ui_cpu_ms = double(cpu_ns_of(getpid()) - ui_before) / 1e6;
        figures.switches.push_back(one);
    }
    figures.visited_pss_kb = memory_with_children().pss_kb;
    figures.visited_web_pss_kb = memory_of(web).pss_kb;
    figures.visited_web = pss_parts_of(web);
    return figures;
}

void print_tab_figures(TabFigures const& figures)
{
    // A Paint run prints paint times only, because wall_ms is not filled in for it.
    if (figures.painted) {
        for (auto const& one : figures.switches)
            std::printf("tab_%s_paint_ms=%.1f tab_%s_drawn_ms=%.1f ", one.tab.c_str(), one.first_paint_ms, one.tab.c_str(), one.drawn_ms);
        std::printf("\n");
        std::fflush(stdout);
        return;
    }
    for (auto const& one : figures.switches) {
        std::printf("tab_%s_web_ms=%.1f tab_%s_ui_ms=%.1f tab_%s_wall_ms=%.0f ", one.tab.c_str(), one.web_cpu_ms, one.tab.c_str(),
            one.ui_cpu_ms, one.tab.c_str(), one.wall_ms);
    }
    std::printf("idle_pss_kb=%lld visited_pss_kb=%lld idle_web_pss_kb=%lld visited_web_pss_kb=%lld ", static_cast<long long>(figures.idle_pss_kb),
        static_cast<long long>(figures.visited_pss_kb), static_cast<long long>(figures.idle_web_pss_kb),
        static_cast<long long>(figures.visited_web_pss_kb));
    // The names become key prefixes, giving idle_web_anon_kb and visited_web_anon_kb from one
    // format.
    for (auto const& [name, parts] : { std::pair { "idle", figures.idle_web }, std::pair { "visited", figures.visited_web } }) {
        std::printf("%s_web_anon_kb=%lld %s_web_file_kb=%lld %s_web_shmem_kb=%lld ", name, static_cast<long long>(parts.anon_kb), name,
            static_cast<long long>(parts.file_kb), name, static_cast<long long>(parts.shmem_kb));
    }
    std::printf("\n");
    std::fflush(stdout);
}

}

#include "tab_switches.h"

#include "bench/shell/bench_probe.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::array kTabs { "home", "transcription", "refinement", "history", "dictionary", "settings" };
// CPU times move in clock ticks (10 ms); a web process that has not used
// one for this long has finished the switch.
constexpr auto kQuietFor = 400ms;
constexpr auto kPollEvery = 10ms;
constexpr auto kSwitchAtMost = 60s;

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
    return last_change;
}

}

TabFigures measure_tab_switches(std::function<void(std::string const&)> const& run_script, std::string const& first_tab)
{
    TabFigures figures;
    int web = 0;
    for (auto const deadline = Clock::now() + 30s; web == 0 && Clock::now() < deadline; std::this_thread::sleep_for(50ms))
        web = web_process_of(getpid());
    if (web == 0)
        return figures;
    (void)wait_for_quiet(web, Clock::now());
    figures.idle_pss_kb = memory_with_children().pss_kb;

    std::vector<std::string> order(kTabs.begin(), kTabs.end());
    std::erase(order, first_tab);
    order.push_back(first_tab);
    for (auto const& tab : order) {
        auto const web_before = cpu_ms_of(web);
        auto const ui_before = cpu_ms_of(getpid());
        auto const start = Clock::now();
        if (std::getenv("ZORVANE_TABS_TRACE") != nullptr)
            std::fprintf(stderr, "switch %s at %.6f\n", tab.c_str(), std::chrono::duration<double>(start.time_since_epoch()).count());
        run_script("document.querySelector('[data-tab=\"" + tab + "\"]').click();");
        auto const done = wait_for_quiet(web, start);
        figures.switches.push_back({
            .tab = tab,
            .web_cpu_ms = cpu_ms_of(web) - web_before,
            .ui_cpu_ms = cpu_ms_of(getpid()) - ui_before,
            .wall_ms = std::chrono::duration<double, std::milli>(done - start).count(),
        });
    }
    figures.visited_pss_kb = memory_with_children().pss_kb;
    return figures;
}

void print_tab_figures(TabFigures const& figures)
{
    for (auto const& one : figures.switches) {
        std::printf("tab_%s_web_ms=%lld tab_%s_ui_ms=%lld tab_%s_wall_ms=%.0f ", one.tab.c_str(), static_cast<long long>(one.web_cpu_ms),
            one.tab.c_str(), static_cast<long long>(one.ui_cpu_ms), one.tab.c_str(), one.wall_ms);
    }
    std::printf("idle_pss_kb=%lld visited_pss_kb=%lld\n", static_cast<long long>(figures.idle_pss_kb),
        static_cast<long long>(figures.visited_pss_kb));
    std::fflush(stdout);
}

}

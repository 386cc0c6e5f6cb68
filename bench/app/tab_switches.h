// Switches the main page through its six tabs and measures what each
// switch costs WebKit's web process: the page is asked to click a tab
// button, then the web process's CPU time is followed until it has not
// grown for a while (in clock ticks); what the switch cost is read from the
// processes' CPU-time clocks, to the microsecond. Also the memory before
// the first switch (idle) and after the last, of the whole family and of
// the web process alone. The page may be the real application's or the
// floor's; the caller runs scripts in it on its main thread. Runs on a driver thread, never
// the main thread.
//
// With `Watch::Paint` the window's pixels are copied from the X server
// through the switches instead (window_frames.h), for the time from the
// click to the first frame that differs from the one before it and to the
// last one that changed; the copying costs CPU in this process and
// competes with the web process for the cores, so the CPU figures of such
// a run are not printed.
#pragma once

#include "bench/shell/bench_probe.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace bench {

struct TabSwitch {
    std::string tab;
    double web_cpu_ms { 0 };
    double ui_cpu_ms { 0 };       // the process that shows the window
    double wall_ms { 0 };         // until the web process went quiet (CPU runs)
    double first_paint_ms { -1 }; // click → first changed frame (paint runs only)
    double drawn_ms { -1 };       // click → last changed frame (paint runs only)
};

struct TabFigures {
    std::vector<TabSwitch> switches;
    std::int64_t idle_pss_kb { 0 };
    std::int64_t visited_pss_kb { 0 };
    std::int64_t idle_web_pss_kb { 0 };
    std::int64_t visited_web_pss_kb { 0 };
    PssParts idle_web {};
    PssParts visited_web {};
    bool painted { false }; // a paint run
};

enum class Watch {
    Cpu,
    Paint,
};

// `run_script` runs JavaScript in the main page (posting it to the main
// thread). The page must be loaded; this waits for the web process to go
// quiet first. The tabs are visited from home to settings, then back to
// the one the page started on.
TabFigures measure_tab_switches(std::function<void(std::string const&)> const& run_script, std::string const& first_tab,
    Watch watch = Watch::Cpu);

// ZORVANE_TABS_PAINT set (to anything) asks for a paint run.
Watch watch_from_environment();

// One line for bench/drawing.sh. A CPU run: tab_<key>_web_ms=…
// tab_<key>_ui_ms=… tab_<key>_wall_ms=… idle_pss_kb=… visited_pss_kb=…
// idle_web_pss_kb=… visited_web_pss_kb=… and the web process's Pss parts
// (idle_web_anon_kb=… visited_web_file_kb=… …); a paint run:
// tab_<key>_paint_ms=… tab_<key>_drawn_ms=…
void print_tab_figures(TabFigures const& figures);

}

// Cold start of the real binary: starts `zorvane` with its command log on,
// waits until the main page's first `get_status` has been answered (the
// first status the page holds), then prints the line bench/shell/measure.sh
// reads: the wall clock at that moment and the resident memory of zorvane
// and every process it started (WebKit's), without this launcher's own,
// and ends it.
#include "bench/shell/bench_probe.h"
#include "tests/app_e2e/app_process.h"

#include <cstdio>
#include <fstream>
#include <unistd.h>

namespace {

// This launcher's own share, left out of the figure.
std::int64_t own_resident_kb()
{
    std::ifstream statm("/proc/self/statm");
    std::int64_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

}

int main()
{
    auto app = app_e2e::AppProcess::start(ZORVANE_APP_BINARY);
    if (!app) {
        std::fprintf(stderr, "%s\n", app.error().text().c_str());
        return 1;
    }
    if (!app->wait_for_line("zorvane: main get_status answered", std::chrono::seconds(100))) {
        std::fprintf(stderr, "no first status:\n%s", app->output().c_str());
        return 1;
    }
    auto const at = bench::realtime_ns();
    auto const rss = bench::resident_kb_with_children() - own_resident_kb();
    std::printf("first_message_ns=%lld rss_kb=%lld\n", static_cast<long long>(at), static_cast<long long>(rss));
    std::fflush(stdout);
    (void)app->child().kill_and_wait();
    return 0;
}

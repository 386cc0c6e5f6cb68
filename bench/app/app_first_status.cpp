// Cold start of the real binary: starts `zorvane` with its command log on,
// waits until the main page's first `get_status` has been answered (the
// first status the page holds), then prints the line bench/shell/measure.sh
// reads: the wall clock at that moment and the memory (VmRSS and Pss) of
// zorvane and every process it started (WebKit's), without this
// launcher's own, and ends it.
#include "bench/shell/bench_probe.h"
#include "tests/app_e2e/app_process.h"

#include <cstdio>
#include <unistd.h>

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
    bench::print_first_message(at, bench::memory_with_children() - bench::memory_of(getpid()));
    (void)app->child().kill_and_wait();
    return 0;
}

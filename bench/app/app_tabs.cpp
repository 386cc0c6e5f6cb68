// Tab switches in the real application: started as `main` starts it (the
// GTK shell, the Linux services, the embedded frontend), on a data file
// holding the tabs' data (tab_data.h) in scratch XDG directories. Once the
// main page listens for the status and the web process is quiet, a driver
// thread clicks through the six tabs and prints what each switch cost
// (tab_switches.h; with ZORVANE_TABS_PAINT set, the time from each click to
// the window's first and last changed frame instead), then quits.
#include "bench/app/tab_data.h"
#include "bench/app/tab_switches.h"
#include "support/in_process_app.h"
#include "support/scratch_home.h"

#include <cstdio>

int main()
{
    test_support::ScratchHome home;
    test_support::seed_data_file(home.data_dir(), bench::tab_data_from_environment());

    bool measured = false;
    auto status = test_support::run_app_in_process({
        .drive = [&measured](platform::GtkShell& shell) {
            if (!test_support::wait_for_main_page(shell))
                return;
            // No model is installed, so the page has moved to the transcription tab.
            auto figures = bench::measure_tab_switches(
                [&shell](std::string const& script) {
                    shell.main_thread().post([&shell, script] { (void)shell.run_javascript_for_testing("main", script); });
                },
                "transcription", bench::watch_from_environment());
            measured = figures.switches.size() == 6;
            if (measured)
                bench::print_tab_figures(figures);
        },
    });
    if (!measured)
        std::fprintf(stderr, "app_tabs: the page never became ready\n");
    return status == 0 && measured ? 0 : 1;
}

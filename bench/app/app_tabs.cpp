// Tab switches in the real application: started as `main` starts it (the
// GTK shell, the Linux services, the embedded frontend), on a data file
// with 40 history entries and 12 dictionary words in scratch XDG
// directories (ZORVANE_TABS_HISTORY and ZORVANE_TABS_DICTIONARY give other
// counts: a file may hold more history than the limit keeps). Once the main page listens for the status and the web
// process is quiet, a driver thread clicks through the six tabs and
// prints what each switch cost (tab_switches.h; with ZORVANE_TABS_PAINT
// set, the time from each click to the window's first and last changed
// frame instead), then quits.
#include "bench/app/tab_switches.h"
#include "support/in_process_app.h"
#include "support/scratch_home.h"

#include <cstdio>
#include <cstdlib>
#include <fmt/format.h>

namespace {

int count_from(char const* name, int fallback)
{
    char const* text = std::getenv(name);
    return text != nullptr ? std::atoi(text) : fallback;
}

void seed(std::filesystem::path const& data_dir)
{
    desktop::RepositoryFile file;
    int const history = count_from("ZORVANE_TABS_HISTORY", 40);
    int const dictionary = count_from("ZORVANE_TABS_DICTIONARY", 12);
    if (history > 100)
        file.settings.historyLimit = 500;
    for (int i = 0; i < history; ++i) {
        file.history.push_back({
            .id = fmt::format("history-1700000000000-{}", i),
            .recognition = {
                .finalText = "今天下午三点开会，讨论一下季度计划，然后把周报发给产品组。",
                .rawText = "嗯今天下午三点开会讨论一下那个季度计划然后把周报发给产品组",
                .wasCleaned = true,
                .language = "Chinese",
                .source = "麦克风 · 实时",
                .durationSeconds = 4.5,
                .latencySeconds = 0.8,
            },
            .timestamp = 1'700'000'000'000ULL + static_cast<std::uint64_t>(i) * 60'000,
        });
    }
    for (int i = 0; i < dictionary; ++i)
        file.dictionary.push_back({ .id = fmt::format("dict-{}", i), .spoken = fmt::format("说法{}", i), .replacement = fmt::format("Term{}", i) });
    test_support::seed_data_file(data_dir, file);
}

}

int main()
{
    test_support::ScratchHome home;
    seed(home.data_dir());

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

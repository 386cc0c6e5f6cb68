// Tab switches in the real application: started as `main` starts it (the
// GTK shell, the Linux services, the embedded frontend), on a data file
// with 40 history entries and 12 dictionary words in scratch XDG
// directories. Once the main page listens for the status and the web
// process is quiet, a driver thread clicks through the six tabs and
// prints what each switch cost (tab_switches.h), then quits.
#include "bench/app/tab_switches.h"
#include "desktop/repository/repository_file.h"
#include "desktop/app/run.h"
#include "platform/linux/gtk_shell.h"
#include "platform/linux/linux_services.h"
#include "tests/support/scratch_directory.h"
#include "zorvane_assets/zorvane_frontend_assets.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fmt/format.h>
#include <fstream>
#include <thread>

namespace {

using namespace std::chrono_literals;

void seed(std::filesystem::path const& data_dir)
{
    std::filesystem::create_directories(data_dir);
    desktop::RepositoryFile file;
    for (int i = 0; i < 40; ++i) {
        file.history.push_back({
            .id = fmt::format("history-1700000000000-{}", i),
            .rawText = "嗯今天下午三点开会讨论一下那个季度计划然后把周报发给产品组",
            .finalText = "今天下午三点开会，讨论一下季度计划，然后把周报发给产品组。",
            .language = "Chinese",
            .source = "麦克风 · 实时",
            .durationSeconds = 4.5,
            .latencySeconds = 0.8,
            .timestamp = 1'700'000'000'000ULL + static_cast<std::uint64_t>(i) * 60'000,
            .wasCleaned = true,
        });
    }
    for (int i = 0; i < 12; ++i)
        file.dictionary.push_back({ .id = fmt::format("dict-{}", i), .spoken = fmt::format("说法{}", i), .replacement = fmt::format("Term{}", i) });
    std::ofstream(data_dir / desktop::kDataFileName, std::ios::binary) << *desktop::write_repository_file(file);
}

bool wait_for_page(platform::GtkShell& shell)
{
    for (auto const deadline = std::chrono::steady_clock::now() + 120s; std::chrono::steady_clock::now() < deadline;
         std::this_thread::sleep_for(50ms)) {
        auto [reply, answer] = core::make_reply_channel<bool>();
        auto shared = std::make_shared<decltype(reply)>(std::move(reply));
        shell.main_thread().post([&shell, shared] { (void)std::move(*shared).send(shell.is_listening_for_testing("main", "zorvane://status")); });
        if (auto listening = answer.recv_timeout(10s); listening && *listening)
            return true;
    }
    return false;
}

}

int main()
{
    test_support::ScratchDirectory scratch;
    ::setenv("XDG_DATA_HOME", scratch.file("data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", scratch.file("cache").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", scratch.file("config").c_str(), 1);
    seed(scratch.path() / "data" / "zorvane");

    bool measured = false;
    std::thread driver;
    auto status = desktop::run({
        .assets = &zorvane::frontend_assets(),
        .run_shell = [&](platform::ShellConfig config) -> core::ErrorOr<int> {
            auto shell = TRY(platform::GtkShell::create(std::move(config)));
            platform::register_linux_services(*shell);
            driver = std::thread([raw = shell.get(), &measured] {
                if (wait_for_page(*raw)) {
                    // No model is installed, so the page has moved to the transcription tab.
                    auto figures = bench::measure_tab_switches(
                        [raw](std::string const& script) {
                            raw->main_thread().post([raw, script] { (void)raw->run_javascript_for_testing("main", script); });
                        },
                        "transcription");
                    measured = figures.switches.size() == 6;
                    if (measured)
                        bench::print_tab_figures(figures);
                }
                raw->main_thread().post([raw] { raw->quit(0); });
            });
            auto ran = shell->run();
            driver.join();
            return ran;
        },
        .launch = desktop::LaunchEnvironment::from_process(ZORVANE_SOURCE_ROOT),
    });
    if (!measured)
        std::fprintf(stderr, "app_tabs: the page never became ready\n");
    return status == 0 && measured ? 0 : 1;
}

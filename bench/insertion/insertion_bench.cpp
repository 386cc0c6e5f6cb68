// Latency of the shortcut and insertion logic over the real X11 services,
// on a private Xvfb of its own:
//   - a key press made by one long-running xdotool (fed a command per
//     press) until the shortcut executor thread receives its action: the
//     service's grab and handler thread, the edge handling and the hand-over;
//   - copy_and_maybe_paste of a dictation with automatic paste, called on a
//     worker thread as the executor calls it, until the focused test window
//     of another process reports the text; the fixed settle after an
//     activation is set to 0 (no window manager runs here, so there is no
//     target to activate anyway).
// Each benchmark runs 100 presses or pastes and reports the median, the
// 90th percentile and the maximum in milliseconds.
//
// It restarts itself under tests/support/with-xvfb.sh.
// Google Benchmark first: Xlib's macros (None, Bool, Status) would break it.
#include <benchmark/benchmark.h>

#include "bench/support/x11_latency.h"
#include "core/channel.h"
#include "core/child_process.h"
#include "core/child_process_io.h"
#include "desktop/dictation/shortcut_executor.h"
#include "desktop/insertion/copy_and_paste.h"
#include "desktop/records/result.h"
#include "desktop/repository/repository_file.h"
#include "desktop/shortcuts/shortcut_binding.h"
#include "desktop/startup/compose_app_state.h"
#include "desktop/state/app_state.h"
#include "platform/fake/fake_shell.h"
#include "platform/linux/gtk_clipboard.h"
#include "platform/linux/gtk_main_thread.h"
#include "platform/linux/x11_accessibility.h"
#include "platform/linux/x11_global_shortcuts.h"
#include "platform/linux/xtest_key_simulator.h"
#include "support/scratch_directory.h"
#include "support/x11_test_support.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtk/gtk.h>
#include <unistd.h>

namespace {

using bench_x11::Clock;
using bench_x11::milliseconds;
using bench_x11::report;
constexpr int kSamples = 100;

struct Received {
    core::ShortcutAction action;
    Clock::time_point at;
};

// The application as far as the shortcut goes, in hold mode (a toggle
// press would wait out the debounce between samples): its state over a
// scratch data file, the real service, and an executor whose steps only
// note when their action arrived.
class ExecutorFixture {
public:
    ExecutorFixture()
        : m_shell({ .main_thread = platform::MainThreadIs::Nobody,
              .paths = platform::AppPaths(m_scratch.path() / "data" / "zorvane", m_scratch.path() / "cache", m_scratch.path() / "resources", m_scratch.path() / "tmp") })
    {
        desktop::RepositoryFile file;
        file.settings.shortcutMode = core::ShortcutMode::Hold;
        std::filesystem::create_directories(m_scratch.path() / "data" / "zorvane");
        std::filesystem::create_directories(m_scratch.path() / "tmp");
        std::ofstream(m_scratch.path() / "data" / "zorvane" / desktop::kDataFileName) << *desktop::write_repository_file(file);

        m_shell.managed_state().manage<platform::GlobalShortcuts>(std::shared_ptr<platform::GlobalShortcuts>(platform::X11GlobalShortcuts::start().value()));
        m_state = desktop::compose_app_state(m_shell, { .environment = [](std::string_view) -> std::optional<std::string> { return std::nullopt; }, .checkout_root = "/nonexistent" });
        m_shell.managed_state().manage(m_state);

        auto [sender, receiver] = core::make_channel<Received>();
        m_received.emplace(std::move(receiver));
        auto note = [sender](core::ShortcutAction action) {
            return [sender, action](platform::Shell&, desktop::AppState&, desktop::FromShortcut) -> desktop::Result<desktop::HostStatus> {
                sender.send({ action, Clock::now() });
                return desktop::HostStatus {};
            };
        };
        m_executor = desktop::start_shortcut_executor_thread(m_shell, { .begin_dictation = note(core::ShortcutAction::Start), .finish_dictation = note(core::ShortcutAction::Stop) }, core::Detached::No).value();
        (void)desktop::apply_shortcut_binding(m_shell, *m_state, "CommandOrControl+Shift+Space", desktop::PromptAccessibility::No).value();
    }

    ~ExecutorFixture()
    {
        **m_state->shortcut_sender.lock() = std::nullopt;
        (void)m_executor.join();
    }

    std::optional<Received> next(core::ShortcutAction action)
    {
        while (auto received = m_received->recv_timeout(x11_test::kWaitLimit)) {
            if (received->action == action)
                return *received;
        }
        return std::nullopt;
    }

private:
    test_support::ScratchDirectory m_scratch;
    platform::FakeShell m_shell;
    std::shared_ptr<desktop::AppState> m_state;
    std::optional<core::Receiver<Received>> m_received;
    core::Thread m_executor;
};

void BM_KeyPressToExecutorAction(benchmark::State& state)
{
    ExecutorFixture fixture;
    auto xdotool = bench_x11::XdotoolFeed::start();
    if (!xdotool) {
        state.SkipWithError("cannot start xdotool");
        return;
    }
    std::vector<double> samples;
    for (auto _ : state) {
        auto started = Clock::now();
        auto written = xdotool->press_ctrl_shift_space(started + x11_test::kWaitLimit);
        auto start = fixture.next(core::ShortcutAction::Start);
        if (!written || !start) {
            state.SkipWithError("no start reached the executor");
            break;
        }
        auto elapsed = start->at - started;
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
        samples.push_back(milliseconds(elapsed));
        // The release hands over the stop; the next press waits for it.
        fixture.next(core::ShortcutAction::Stop);
    }
    report(state, std::move(samples));
}
BENCHMARK(BM_KeyPressToExecutorAction)->Iterations(kSamples)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_CopyAndMaybePasteIntoTestWindow(benchmark::State& state)
{
    platform::GtkMainThread main_thread;
    desktop::InsertionServices services {
        .main_thread = &main_thread,
        .clipboard = std::make_shared<platform::GtkTextClipboard>(main_thread),
        .workspace = nullptr,
        .accessibility = std::make_shared<platform::X11Accessibility>(),
        .key_simulators = std::make_shared<platform::KeySimulatorFactory>(platform::XTestKeySimulator::factory()),
        .timing = { .restore_settle = std::chrono::nanoseconds(0) },
    };
    auto window = x11_test::TestWindow::open(x11_test::ClearAfterReport::Yes);
    std::vector<double> samples;
    int round = 0;
    for (auto _ : state) {
        std::string text = fmt::format("粘贴 {}", round++);
        std::atomic<bool> done { false };
        desktop::InsertionOutcome outcome;
        auto started = Clock::now();
        std::thread executor([&] {
            outcome = desktop::copy_and_maybe_paste(services, text, desktop::AutoPaste::Yes, std::nullopt);
            done = true;
        });
        bool landed = window.wait_for_text(text) == text;
        auto elapsed = Clock::now() - started;
        x11_test::pump_until([&] { return done.load(); });
        executor.join();
        if (!landed || outcome.state != desktop::InsertionState::Pasted) {
            state.SkipWithError("the paste did not land");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
        samples.push_back(milliseconds(elapsed));
        // The window empties its entry after each report.
        window.wait_for_text("");
    }
    window.close();
    report(state, std::move(samples));
}
BENCHMARK(BM_CopyAndMaybePasteIntoTestWindow)->Iterations(kSamples)->UseManualTime()->Unit(benchmark::kMillisecond);

}

int main(int argc, char** argv)
{
    return bench_x11::run_on_private_display("bench_insertion", "ZORVANE_BENCH_INSERTION_PRIVATE_DISPLAY", ZORVANE_WITH_XVFB, argc, argv);
}

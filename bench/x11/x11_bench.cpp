// Latency of the X11 platform layers, on a private Xvfb of its own:
//   - a key press to the shortcut handler receiving it, with the press made
//     by one long-running xdotool fed a command per press, and by XTest
//     from a connection of this process (the service's own share);
//   - a paste: clipboard write plus Control+V into the test window of
//     another process, until that window reports the text (no settle time).
// Each benchmark runs 100 presses or pastes and reports the median, the
// 90th percentile and the maximum in milliseconds.
//
// It restarts itself under tests/support/with-xvfb.sh.
// Google Benchmark first: Xlib's macros (None, Bool, Status) would break it.
#include <benchmark/benchmark.h>

#include "core/channel.h"
#include "core/child_process.h"
#include "core/child_process_io.h"
#include "platform/key_simulator.h"
#include "platform/linux/gtk_clipboard.h"
#include "platform/linux/gtk_main_thread.h"
#include "platform/linux/x11_display.h"
#include "platform/linux/x11_global_shortcuts.h"
#include "platform/linux/xtest_key_simulator.h"
#include "support/x11_test_support.h"
#include "bench/support/x11_latency.h"
#include "bench/support/xtest_chord.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <vector>

#include <fmt/format.h>
#include <gtk/gtk.h>
#include <unistd.h>

namespace {

using bench_x11::Clock;
using bench_x11::milliseconds;
using bench_x11::report;
constexpr int kSamples = 100;
constexpr char const* kChord = "CommandOrControl+Shift+Space";

struct Press {
    platform::ShortcutState state;
    Clock::time_point at;
};

class ShortcutFixture {
public:
    ShortcutFixture()
    {
        auto [sender, receiver] = core::make_channel<Press>();
        m_presses.emplace(std::move(receiver));
        m_service = platform::X11GlobalShortcuts::start().value();
        (void)m_service->register_shortcut(kChord, [sender](platform::ShortcutEvent event) {
            sender.send({ event.state, Clock::now() });
        });
    }

    std::optional<Press> next(platform::ShortcutState state)
    {
        while (auto press = m_presses->recv_timeout(x11_test::kWaitLimit)) {
            if (press->state == state)
                return *press;
        }
        return std::nullopt;
    }

private:
    std::optional<core::Receiver<Press>> m_presses;
    std::unique_ptr<platform::X11GlobalShortcuts> m_service;
};

void BM_ShortcutPressFromXdotool(benchmark::State& state)
{
    ShortcutFixture fixture;
    auto xdotool = bench_x11::XdotoolFeed::start();
    if (!xdotool) {
        state.SkipWithError("cannot start xdotool");
        return;
    }
    std::vector<double> samples;
    for (auto _ : state) {
        auto started = Clock::now();
        auto written = xdotool->press_ctrl_shift_space(started + x11_test::kWaitLimit);
        auto press = fixture.next(platform::ShortcutState::Pressed);
        if (!written || !press) {
            state.SkipWithError("no press reached the handler");
            break;
        }
        auto elapsed = press->at - started;
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
        samples.push_back(milliseconds(elapsed));
        fixture.next(platform::ShortcutState::Released);
    }
    report(state, std::move(samples));
}
BENCHMARK(BM_ShortcutPressFromXdotool)->Iterations(kSamples)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ShortcutPressFromXTest(benchmark::State& state)
{
    ShortcutFixture fixture;
    auto chord = bench_x11::XTestChord::open();
    if (!chord) {
        state.SkipWithError("no display with XTest");
        return;
    }
    std::vector<double> samples;
    for (auto _ : state) {
        auto started = chord->press();
        auto press = fixture.next(platform::ShortcutState::Pressed);
        if (!press) {
            state.SkipWithError("no press reached the handler");
            return;
        }
        auto elapsed = press->at - started;
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
        samples.push_back(milliseconds(elapsed));
        chord->release();
        fixture.next(platform::ShortcutState::Released);
    }
    report(state, std::move(samples));
}
BENCHMARK(BM_ShortcutPressFromXTest)->Iterations(kSamples)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PasteIntoTestWindow(benchmark::State& state)
{
    platform::GtkMainThread main_thread;
    platform::GtkTextClipboard clipboard(main_thread);
    auto window = x11_test::TestWindow::open(x11_test::ClearAfterReport::Yes);
    auto simulators = platform::XTestKeySimulator::factory();
    std::vector<double> samples;
    int round = 0;
    for (auto _ : state) {
        std::string text = fmt::format("paste {}", round++);
        auto started = Clock::now();
        auto written = platform::write_text_reply(clipboard, text).try_recv();
        platform::PasteTicket ticket;
        auto sent = platform::send_paste_keystroke(simulators, ticket);
        bool landed = written && *written && sent && *sent
            && window.wait_for_text(text) == text;
        if (!landed) {
            state.SkipWithError("the paste did not land");
            break;
        }
        auto elapsed = Clock::now() - started;
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
        samples.push_back(milliseconds(elapsed));
        // The window empties its entry after each report.
        window.wait_for_text("");
    }
    window.close();
    report(state, std::move(samples));
}
BENCHMARK(BM_PasteIntoTestWindow)->Iterations(kSamples)->UseManualTime()->Unit(benchmark::kMillisecond);

}

int main(int argc, char** argv)
{
    return bench_x11::run_on_private_display("bench_x11", "ZORVANE_BENCH_X11_PRIVATE_DISPLAY", ZORVANE_WITH_XVFB, argc, argv);
}

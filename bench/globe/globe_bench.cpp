// The Globe-key side's costs: the tap callback, which runs for every key
// event of the whole system while the monitor is active (macOS disables a
// tap that answers slowly), the remapping check over a registry listing of
// three keyboards, and a monitor's start and drop against the scripted tap
// (the drop waits for the thread's current 0.1 s run-loop slice).
#include "desktop/globe_shortcut/globe_shortcut_monitor.h"
#include "desktop/globe_shortcut/globe_tap_callback.h"
#include "desktop/globe_shortcut/modifier_mapping.h"
#include "platform/fake/fake_globe_tap.h"

#include <benchmark/benchmark.h>

#include <array>
#include <fstream>
#include <iterator>
#include <string>

namespace {

void BM_GlobeTapCallback(benchmark::State& state)
{
    // A typing mix: other keys with and without the Fn flag, the Globe
    // key's press, repeat and release.
    constexpr std::array<platform::GlobeTapEvent, 6> events { {
        { 10, 0, 0 }, { 11, 0, 0 }, { 10, 124, 0x800000 }, { 10, 63, 0x800000 }, { 10, 63, 0x800000 }, { 11, 63, 0 },
    } };
    std::atomic<bool> held { false };
    size_t index = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(desktop::globe_tap_callback(events[index], held));
        index = (index + 1) % events.size();
    }
}
BENCHMARK(BM_GlobeTapCallback);

void BM_ModifierMappingCheck(benchmark::State& state)
{
    std::ifstream in(ZORVANE_GLOBE_FIXTURE, std::ios::binary);
    std::string const registry((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    state.SetLabel(std::to_string(registry.size()) + " bytes");
    for (auto _ : state)
        benchmark::DoNotOptimize(desktop::modifier_mapping_conflict_in(registry));
}
BENCHMARK(BM_ModifierMappingCheck);

void BM_MonitorStartAndDrop(benchmark::State& state)
{
    auto tap = std::make_shared<platform::FakeGlobeTap>();
    for (auto _ : state) {
        auto monitor = desktop::GlobeShortcutMonitor::start(tap, [](core::ShortcutEdge) {});
        if (!monitor)
            state.SkipWithError(monitor.error().c_str());
    }
}
BENCHMARK(BM_MonitorStartAndDrop)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}

BENCHMARK_MAIN();

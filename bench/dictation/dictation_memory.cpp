// The memory of the real application (dictating_app.h) around a
// 60-second dictation: Pss and Rss from /proc/<pid>/smaps_rollup of the
// application's process and, apart, of its web processes, its network
// process and the stand-in worker (process_memory.h).
//
// Moments: idle once the page is up (no dictation yet, so no worker and no
// PortAudio); idle again 5 s after a short warm-up dictation (the worker
// running with the model loaded, PortAudio initialised); every second of a
// 60-second dictation started by the shortcut, while espeak-ng speaks
// into the microphone in real time (tests/support/speak-into-mic.sh), with
// live recognition feeding the worker; and 2 s and 10 s after the stop,
// which recognises, cleans, copies and keeps the text.
//
// The application runs in this process, as in the end-to-end test, so its
// figures hold this driver too (one thread and a few kilobytes of
// figures). What a recording should cost is its samples: mono 16-bit at
// the device's rate, counted here from the frames the stream delivered.
//
// Run by bench/dictation_app.sh under with-pulseaudio.sh and
// with-xvfb.sh; prints its figures.
#include "bench/dictation/process_memory.h"
#include "bench/support/load_average.h"
#include "platform/linux/portaudio_host.h"
#include "support/command_output.h"
#include "support/dictation_setup.h"

#include <array>
#include <atomic>
#include <fmt/core.h>
#include <malloc.h>
#include <unistd.h>

#include "bench/dictation/dictating_app.h"

namespace {

using bench_dictation::Clock;
using bench_dictation::MemoryByRole;
using bench_dictation::Role;
using namespace std::chrono_literals;

constexpr auto kDictation = 60s;
constexpr std::array kRoles { Role::App, Role::WebProcess, Role::NetworkProcess, Role::Worker };
constexpr std::array kSentences {
    "Please add the quarterly figures to the report before Friday.",
    "The meeting moves to three in the afternoon, in the small room.",
    "Send the draft to the product group and ask for their comments.",
    "We should test the new build on the old machines as well.",
    "Remember to book the train tickets for the trip next week.",
    "The numbers look better than last month, but not by much.",
};

struct Moment {
    std::string name;
    MemoryByRole memory;
};

// The application runs in this process, so malloc's own count is its.
MemoryByRole sample()
{
    auto memory = bench_dictation::memory_by_role(::getpid());
    auto const heap = ::mallinfo2();
    memory[Role::App].heap_in_use_kb = (heap.uordblks + heap.hblkhd) / 1024;
    return memory;
}

// Megabytes of 10^6 bytes, as the recording's own figures; the kernel
// counts kilobytes of 1024.
double mb(std::uint64_t kb) { return double(kb) * 1024.0 / 1e6; }

// The script's seconds of speech written, or nothing when it failed.
std::optional<double> speak(std::string const& sentence)
{
    auto const script = std::string(ZORVANE_SOURCE_ROOT) + "/tests/support/speak-into-mic.sh";
    auto const seconds = test_support::output_of(fmt::format("'{}' '{}' 2>/dev/null", script, sentence));
    char* end = nullptr;
    double const length = std::strtod(seconds.c_str(), &end);
    if (end == seconds.c_str())
        return std::nullopt;
    return length;
}

// espeak-ng into the microphone, one sentence after the other, each given
// the time it takes to say, until told to stop. The sound server hands a
// sentence on as soon as it is written, so the recording grows in steps of
// a sentence.
void speak_until_stopped(std::atomic<bool> const& stop)
{
    for (std::size_t i = 0; !stop; ++i) {
        auto const said_at = Clock::now();
        auto const length = speak(kSentences[i % kSentences.size()]).value_or(1.0);
        auto const next = said_at + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(std::max(length, 0.2)));
        while (!stop && Clock::now() < next)
            std::this_thread::sleep_for(50ms);
    }
}

void print_moments(std::vector<Moment> const& moments)
{
    fmt::print("  {:<34}", "MB (Pss / Rss)");
    for (auto role : kRoles)
        fmt::print(" {:>17}", bench_dictation::role_name(role));
    fmt::print(" {:>14} {:>14}\n", "app anonymous", "app heap used");
    for (auto const& moment : moments) {
        fmt::print("  {:<34}", moment.name);
        for (auto role : kRoles) {
            auto it = moment.memory.find(role);
            if (it == moment.memory.end()) {
                fmt::print(" {:>17}", "-");
                continue;
            }
            auto const cell = fmt::format("{:.1f} / {:.1f}{}", mb(it->second.pss_kb), mb(it->second.rss_kb),
                it->second.processes > 1 ? fmt::format(" ({})", it->second.processes) : "");
            fmt::print(" {:>17}", cell);
        }
        auto app = moment.memory.find(Role::App);
        if (app == moment.memory.end())
            fmt::print(" {:>14} {:>14}\n", "-", "-");
        else
            fmt::print(" {:>14.1f} {:>14.1f}\n", mb(app->second.anonymous_kb), mb(app->second.heap_in_use_kb));
    }
}

// The largest Pss of each role over the samples, with its Rss.
MemoryByRole peak_of(std::vector<MemoryByRole> const& samples)
{
    MemoryByRole peak;
    for (auto const& taken : samples) {
        for (auto const& [role, memory] : taken) {
            if (memory.pss_kb > peak[role].pss_kb)
                peak[role] = memory;
        }
    }
    return peak;
}

bool measure(platform::GtkShell& shell, bench_dictation::DictatingApp& app)
{
    auto chord = bench_dictation::DictatingApp::wait_until_ready(shell, "dictation_memory");
    if (!chord)
        return false;
    std::vector<Moment> moments;
    std::this_thread::sleep_for(5s);
    moments.push_back({ "idle, before any dictation", sample() });

    if (!app.dictate(*chord, 1s, [] { (void)speak(kSentences[0]); })) {
        fmt::print(stderr, "dictation_memory: the warm-up dictation failed\n");
        return false;
    }
    std::this_thread::sleep_for(5s);
    moments.push_back({ "idle, after a warm-up dictation", sample() });

    auto const load_before = bench_figures::load_average();
    auto started = app.start(*chord);
    std::atomic<bool> quiet { false };
    std::thread speaker([&quiet] { speak_until_stopped(quiet); });
    auto captured = started ? app.first_sample(*started) : std::nullopt;
    if (!captured) {
        quiet = true;
        speaker.join();
        fmt::print(stderr, "dictation_memory: the dictation did not start\n");
        return false;
    }
    auto const first = *captured->first_buffer;
    std::vector<MemoryByRole> during;
    std::vector<std::uint64_t> frames;
    for (int second = 1; second <= int(kDictation.count()); ++second) {
        std::this_thread::sleep_until(first + std::chrono::seconds(second));
        during.push_back(sample());
        frames.push_back(app.capture().last().frames);
    }
    quiet = true;
    speaker.join();
    auto const rate = app.capture().last().sample_rate;
    if (!app.stop(*chord)) {
        fmt::print(stderr, "dictation_memory: the dictation did not finish\n");
        return false;
    }
    auto const stopped = Clock::now();
    moments.push_back({ "recording, peak", peak_of(during) });
    moments.push_back({ "recording, end (60 s)", during.back() });
    std::this_thread::sleep_until(stopped + 2s);
    moments.push_back({ "2 s after the stop", sample() });
    std::this_thread::sleep_until(stopped + 10s);
    moments.push_back({ "10 s after the stop", sample() });
    auto const load_after = bench_figures::load_average();

    fmt::print("dictation_memory: the application around a {}-second dictation\n", kDictation.count());
    fmt::print("load average before: {}, after: {}\n", load_before, load_after);
    print_moments(moments);

    fmt::print("  the app over the recording, MB (seconds recorded, of audio: Rss, anonymous, heap used):\n");
    for (std::size_t i = 9; i < during.size(); i += 10) {
        auto const& app_memory = during[i][Role::App];
        fmt::print("    {:>2} s, {:>4.1f} s: {:.1f}, {:.1f}, {:.1f}\n", i + 1, rate == 0 ? 0.0 : double(frames[i]) / rate,
            mb(app_memory.rss_kb), mb(app_memory.anonymous_kb), mb(app_memory.heap_in_use_kb));
    }
    auto const recorded = app.capture().last();
    fmt::print("  the longest capture callback: {:.2f} ms, at {:.1f} s of audio\n",
        std::chrono::duration<double, std::milli>(recorded.longest_callback).count(),
        rate == 0 ? 0.0 : double(recorded.longest_callback_at_frame) / rate);

    auto const& idle = moments[1].memory;
    auto const& end = during.back();
    double const minutes_recorded = std::chrono::duration<double>(kDictation).count() / 60.0;
    auto growth = [&](Role role, std::uint64_t bench_dictation::Memory::*field) {
        auto const before = idle.contains(role) ? idle.at(role).*field : 0;
        auto const after = end.contains(role) ? end.at(role).*field : 0;
        return (double(after) - double(before)) * 1024.0 / 1e6 / minutes_recorded;
    };
    fmt::print("growth per minute of recording (end less idle after the warm-up), MB: app Pss {:.2f}, Rss {:.2f}, anonymous {:.2f}, "
               "heap used {:.2f}; web Pss {:.2f}; worker Pss {:.2f}\n",
        growth(Role::App, &bench_dictation::Memory::pss_kb), growth(Role::App, &bench_dictation::Memory::rss_kb),
        growth(Role::App, &bench_dictation::Memory::anonymous_kb), growth(Role::App, &bench_dictation::Memory::heap_in_use_kb),
        growth(Role::WebProcess, &bench_dictation::Memory::pss_kb),
        growth(Role::Worker, &bench_dictation::Memory::pss_kb));
    double const seconds = rate == 0 ? 0 : double(frames.back()) / rate;
    fmt::print("samples at the end: {} frames at {} Hz ({:.1f} s of audio): {:.2f} MB as mono 16-bit ({:.2f} MB a minute of audio)\n",
        frames.back(), rate, seconds, double(frames.back()) * 2 / 1e6, seconds > 0 ? double(frames.back()) * 2 / 1e6 * 60 / seconds : 0);
    return true;
}

}

int main()
{
    if (std::getenv("ZORVANE_TEST_MIC_FIFO") == nullptr || std::getenv("DISPLAY") == nullptr) {
        fmt::print(stderr, "dictation_memory: run under with-pulseaudio.sh and with-xvfb.sh (bench/dictation_app.sh does)\n");
        return 1;
    }
    test_support::ScratchHome home;
    test_support::set_up_dictation_app(home, "今天天气很好");
    bench_dictation::DictatingApp app(std::make_shared<platform::PortAudioHost>());

    bool measured = false;
    auto status = test_support::run_app_in_process({
        .drive = [&](platform::GtkShell& shell) { measured = measure(shell, app); },
        .before_services = [&app](platform::GtkShell& shell) { app.hand_over_audio(shell); },
        .steps = app.setup_steps(),
    });
    return status == 0 && measured ? 0 : 1;
}

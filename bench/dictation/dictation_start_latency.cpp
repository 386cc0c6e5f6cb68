// From the dictation shortcut's key press to the first captured sample,
// in the real application (dictating_app.h) on the private sound server
// of the tests (target under 50 ms).
//
// The chord goes out through XTest; the X11 shortcut service's thread
// turns the press into a Start for the executor, which runs
// `begin_dictation`: the paste target, the locks, the worker's health
// check, `RecordingSession::start` (PortAudio, ALSA's pulse plugin, the
// sound server), the move to recording, Escape, the status and the live
// recognition's stream start. The span ends when the stream's first
// buffer has gone through the recording's data callback. The model is
// loaded beforehand (the first of two warm-up dictations loads it, and
// initialises PortAudio), so no start here includes a model load.
//
// Each round is one dictation (the press, 0.5 s of recording, the second
// press and its whole stop) and then one bare `RecordingSession::start` in
// this process on the same sound server, to the first buffer: the floor,
// taken in turns with the application so both meet the same load. A tone
// keeps the microphone playing throughout, as in bench/audio.
//
// Run by bench/dictation_app.sh under with-pulseaudio.sh and
// with-xvfb.sh; prints its figures.
#include "bench/support/load_average.h"
#include "bench/support/spread.h"
#include "bench/support/tone_feeder.h"
#include "desktop/audio/recording_session.h"
#include "platform/linux/portaudio_host.h"
#include "support/dictation_setup.h"

#include <fmt/core.h>

#include "bench/dictation/dictating_app.h"

namespace {

using bench_dictation::Clock;
using namespace std::chrono_literals;

constexpr int kRounds = 30;
constexpr auto kRecording = 500ms;

double ms(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

// RecordingSession::start to its first sample, and the parts of it.
struct CaptureSeries {
    std::vector<double> whole;
    std::vector<double> to_play;       // the device and the stream built
    std::vector<double> in_play;       // the stream's play call (Pa_StartStream)
    std::vector<double> play_to_first; // its return to the first sample

    void add(bench_audio::CaptureNote const& note)
    {
        whole.push_back(ms(*note.first_buffer - note.device_asked));
        to_play.push_back(ms(*note.play_asked - note.device_asked));
        in_play.push_back(ms(*note.play_returned - *note.play_asked));
        play_to_first.push_back(ms(*note.first_buffer - *note.play_returned));
    }
};

struct Series {
    std::vector<double> whole;         // key press to first sample
    std::vector<double> to_executor;   // key press to begin_dictation entered
    std::vector<double> to_microphone; // begin_dictation entered to RecordingSession::start
    CaptureSeries capture;
    std::vector<double> after_play;    // the play call's return to begin_dictation's return
    CaptureSeries floor;               // the bare start
    int begun_before_first_sample { 0 };
};

// The bare start: RecordingSession::start on the same PortAudio host, to
// the first buffer; nothing when it failed or no buffer came.
std::optional<bench_audio::CaptureNote> floor_start(bench_audio::ObservedAudioHost& host, std::filesystem::path const& temp_dir)
{
    auto const before = host.log().last().capture;
    auto session = desktop::RecordingSession::start(host, temp_dir);
    if (!session)
        return std::nullopt;
    auto note = host.log().wait_until([&](bench_audio::CaptureNote const& n) { return n.capture > before && n.first_buffer; }, Clock::now() + 10s);
    if (!note || !note->play_returned)
        return std::nullopt;
    return note;
}

void print(Series const& series, std::string const& load_before, std::string const& load_after)
{
    struct Row {
        char const* what;
        std::vector<double> const& values;
    };
    Row const rows[] {
        { "key press to first sample (target < 50)", series.whole },
        { "  key press to begin_dictation (X11, edge, executor)", series.to_executor },
        { "  begin_dictation to RecordingSession::start", series.to_microphone },
        { "  RecordingSession::start to first sample", series.capture.whole },
        { "    RecordingSession::start to play (device, stream built)", series.capture.to_play },
        { "    play (Pa_StartStream)", series.capture.in_play },
        { "    play's return to first sample", series.capture.play_to_first },
        { "floor: bare RecordingSession::start to first sample", series.floor.whole },
        { "  RecordingSession::start to play (device, stream built)", series.floor.to_play },
        { "  play (Pa_StartStream)", series.floor.in_play },
        { "  play's return to first sample", series.floor.play_to_first },
        { "play's return to begin_dictation's return (status, Escape, live start)", series.after_play },
    };
    fmt::print("dictation_start_latency: {} starts by the shortcut, each followed by a bare start on the same server\n", series.whole.size());
    fmt::print("load average before: {}, after: {}\n", load_before, load_after);
    fmt::print("  {:<72} {:>7} {:>7} {:>7} {:>7} {:>7}\n", "milliseconds", "median", "p10", "p90", "min", "max");
    for (auto const& row : rows) {
        auto const s = bench_figures::spread_of(row.values);
        fmt::print("  {:<72} {:>7.1f} {:>7.1f} {:>7.1f} {:>7.1f} {:>7.1f}\n", row.what, s.median, s.p10, s.p90, s.min, s.max);
    }
    auto median = [](std::vector<double> const& values) { return bench_figures::spread_of(values).median; };
    fmt::print("medians: the whole less the floor {:.1f} ms; the application's own share before the capture (key press to RecordingSession::start) {:.1f} ms\n",
        median(series.whole) - median(series.floor.whole), median(series.to_executor) + median(series.to_microphone));
    fmt::print("begin_dictation (with the live recognition's start) returned before the first sample in {} of {} starts\n",
        series.begun_before_first_sample, series.whole.size());
}

bool measure(platform::GtkShell& shell, bench_dictation::DictatingApp& app, std::shared_ptr<platform::AudioHost> audio,
    std::filesystem::path const& temp_dir)
{
    auto chord = bench_dictation::DictatingApp::wait_until_ready(shell, "dictation_start_latency");
    if (!chord)
        return false;
    // The first loads the model and initialises PortAudio.
    for (int i = 0; i < 2; ++i) {
        if (!app.dictate(*chord, kRecording, [] {})) {
            fmt::print(stderr, "dictation_start_latency: the warm-up dictation failed\n");
            return false;
        }
    }

    bench_audio::ObservedAudioHost bare(std::move(audio));
    Series series;
    auto const load_before = bench_figures::load_average();
    for (int round = 0; round < kRounds; ++round) {
        auto started = app.start(*chord);
        auto captured = started ? app.first_sample(*started) : std::nullopt;
        if (!captured) {
            fmt::print(stderr, "dictation_start_latency: start {} failed\n", round + 1);
            return false;
        }
        auto const& capture = *captured;
        auto const first = *capture.first_buffer;
        auto const& begin = started->steps.begin;
        series.whole.push_back(ms(first - started->key));
        series.to_executor.push_back(ms(begin.entered - started->key));
        series.to_microphone.push_back(ms(capture.device_asked - begin.entered));
        series.capture.add(capture);
        series.after_play.push_back(ms(begin.returned - *capture.play_returned));
        series.begun_before_first_sample += begin.returned < first ? 1 : 0;
        std::this_thread::sleep_for(kRecording);
        if (!app.stop(*chord)) {
            fmt::print(stderr, "dictation_start_latency: stop {} failed\n", round + 1);
            return false;
        }
        auto bare_start = floor_start(bare, temp_dir);
        if (!bare_start) {
            fmt::print(stderr, "dictation_start_latency: the bare start {} failed\n", round + 1);
            return false;
        }
        series.floor.add(*bare_start);
        std::this_thread::sleep_for(100ms);
    }
    print(series, load_before, bench_figures::load_average());
    return true;
}

}

int main()
{
    char const* fifo = std::getenv("ZORVANE_TEST_MIC_FIFO");
    char const* rate = std::getenv("ZORVANE_TEST_MIC_RATE");
    if (fifo == nullptr || rate == nullptr || std::getenv("DISPLAY") == nullptr) {
        fmt::print(stderr, "dictation_start_latency: run under with-pulseaudio.sh and with-xvfb.sh (bench/dictation_app.sh does)\n");
        return 1;
    }
    test_support::ScratchHome home;
    test_support::set_up_dictation_app(home, "今天天气很好");
    bench_audio::ToneFeeder tone(fifo, std::atoi(rate));
    auto portaudio = std::make_shared<platform::PortAudioHost>();
    bench_dictation::DictatingApp app(portaudio);

    bool measured = false;
    auto status = test_support::run_app_in_process({
        .drive = [&](platform::GtkShell& shell) { measured = measure(shell, app, portaudio, home.temp_dir()); },
        .before_services = [&app](platform::GtkShell& shell) { app.hand_over_audio(shell); },
        .steps = app.setup_steps(),
    });
    return status == 0 && measured ? 0 : 1;
}

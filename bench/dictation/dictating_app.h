// DictatingApp: the real application for the dictation benchmarks that
// need the whole road, as the end-to-end dictation test runs it
// (tests/support/dictation_setup.h, in_process_app.h): the GTK shell, the
// pages, the X11 shortcut service, the real shortcut executor and
// dictation steps, PortAudio through ALSA's pulse plugin to the private
// sound server, the stand-in worker over a model directory, local rules.
//
// What the benchmarks see of it, from outside the dictation logic:
//   - the capture, through ObservedAudioHost handed to the shell in place
//     of the Linux audio host (bench/support/observed_audio_host.h);
//   - when the executor entered and left `begin_dictation` and
//     `finish_dictation`, through executor steps that time the real ones
//     (the setup steps tests put their own in, desktop/startup/setup_app.h).
// The driver presses the shortcut with XTest (bench/support/xtest_chord.h).
//
// Built on the main thread before the application runs; the driver thread
// uses `start` and `stop`, the executor thread writes the step log.
#pragma once

#include "bench/support/observed_audio_host.h"
#include "bench/support/watched.h"
#include "desktop/startup/setup_app.h"
#include "desktop/dictation/shortcut_executor.h"
#include "desktop/records/result.h"
#include "platform/linux/gtk_shell.h"
#include "support/in_process_app.h"

#include <chrono>
#include <fmt/core.h>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

// Last: Xlib's macros would break the declarations above.
#include "bench/support/xtest_chord.h"

namespace bench_dictation {

using bench_audio::CaptureNote;
using bench_audio::Clock;
using namespace std::chrono_literals;

// When the executor last entered and left one dictation step, how it
// came back, and how many times it has returned.
struct StepTimes {
    std::uint64_t returned_count { 0 };
    Clock::time_point entered {};
    Clock::time_point returned {};
    bool succeeded { false };
};

struct StepNote {
    StepTimes begin;
    StepTimes finish;
};

using StepLog = bench_support::Watched<StepNote>;

// One dictation's start, as the driver saw it once `begin_dictation`
// returned.
struct StartTimes {
    Clock::time_point key;
    CaptureNote capture;
    StepNote steps;
};

class DictatingApp {
public:
    explicit DictatingApp(std::shared_ptr<platform::AudioHost> audio)
        : m_audio(std::make_shared<bench_audio::ObservedAudioHost>(std::move(audio)))
    {
    }

    bench_audio::CaptureLog const& capture() const { return m_audio->log(); }

    // For InProcessApp::before_services.
    void hand_over_audio(platform::GtkShell& shell) { shell.managed_state().manage<platform::AudioHost>(m_audio); }

    // The default setup, with the executor running timed dictation steps.
    desktop::SetupSteps setup_steps()
    {
        auto steps = desktop::SetupSteps::defaults();
        steps.start_shortcut_executor = [log = m_steps](platform::Shell& app) -> desktop::Result<void> {
            auto const real = desktop::ShortcutExecutorSteps::defaults();
            desktop::ShortcutExecutorSteps timed {
                .begin_dictation = timed_step(log, real.begin_dictation, &StepNote::begin),
                .finish_dictation = timed_step(log, real.finish_dictation, &StepNote::finish),
            };
            auto started = desktop::start_shortcut_executor_thread(app, std::move(timed), core::Detached::Yes);
            if (!started)
                return std::unexpected(started.error());
            return {};
        };
        return steps;
    }

    // The driver's first step: the main page up (so the shortcut is bound)
    // and a keyboard for the chord. Nothing, with a line on standard
    // error, when either is missing.
    static std::optional<bench_x11::XTestChord> wait_until_ready(platform::GtkShell& shell, char const* program)
    {
        if (!test_support::wait_for_main_page(shell)) {
            fmt::print(stderr, "{}: the main page never listened for the status\n", program);
            return std::nullopt;
        }
        auto chord = bench_x11::XTestChord::open();
        if (!chord)
            fmt::print(stderr, "{}: no display with XTest\n", program);
        return chord;
    }

    // Presses the shortcut and waits until `begin_dictation` has returned
    // with the recording running. Nothing when it failed or did not return
    // within `limit`.
    std::optional<StartTimes> start(bench_x11::XTestChord& chord, Clock::duration limit = 60s)
    {
        auto const capture_before = capture().last().capture;
        auto const begun_before = m_steps->last().begin.returned_count;
        auto const key = chord.press();
        chord.release();
        auto steps = m_steps->wait_until([&](StepNote const& note) { return note.begin.returned_count > begun_before; }, key + limit);
        if (!steps || !steps->begin.succeeded || capture().last().capture == capture_before)
            return std::nullopt;
        return StartTimes { .key = key, .capture = capture().last(), .steps = *steps };
    }

    // Then until the recording's first buffer is in (the sound server
    // delivers only what the microphone is fed). Nothing after `limit`.
    std::optional<CaptureNote> first_sample(StartTimes const& start, Clock::duration limit = 10s)
    {
        return capture().wait_until([&](CaptureNote const& note) { return note.capture == start.capture.capture && note.first_buffer; }, Clock::now() + limit);
    }

    // Presses the shortcut again and waits until `finish_dictation` has
    // returned with the text committed and the stream is closed; then past
    // the toggle's debounce and the executor's release of the pending
    // stop, so the next press starts again. False when the stop failed or
    // did not come within `limit`.
    bool stop(bench_x11::XTestChord& chord, Clock::duration limit = 60s)
    {
        auto const finished_before = m_steps->last().finish.returned_count;
        auto const key = chord.press();
        chord.release();
        auto const deadline = key + limit;
        auto steps = m_steps->wait_until([&](StepNote const& note) { return note.finish.returned_count > finished_before; }, deadline);
        auto closed = capture().wait_until([](CaptureNote const& note) { return note.closed.has_value(); }, deadline);
        std::this_thread::sleep_for(250ms);
        return steps && steps->finish.succeeded && closed;
    }

    // A start, `hold` of recording from its first sample on, and a stop;
    // `feed` runs once the recording is open, to give the microphone
    // something to deliver.
    template<typename Feed>
    bool dictate(bench_x11::XTestChord& chord, Clock::duration hold, Feed feed)
    {
        auto started = start(chord);
        if (!started)
            return false;
        feed();
        if (!first_sample(*started))
            return false;
        std::this_thread::sleep_for(hold);
        return stop(chord);
    }

private:
    using Step = std::function<desktop::Result<desktop::HostStatus>(platform::Shell&, desktop::AppState&, desktop::FromShortcut)>;

    // The real step, noting when the executor entered it and how it came back.
    static Step timed_step(std::shared_ptr<StepLog> log, Step real, StepTimes StepNote::*times)
    {
        return [log = std::move(log), real = std::move(real), times](platform::Shell& shell, desktop::AppState& state, desktop::FromShortcut from) {
            log->change([&](StepNote& note) { (note.*times).entered = Clock::now(); });
            auto result = real(shell, state, from);
            log->change([&](StepNote& note) {
                auto& step = note.*times;
                step.returned = Clock::now();
                step.succeeded = result.has_value();
                ++step.returned_count;
            });
            return result;
        };
    }

    std::shared_ptr<bench_audio::ObservedAudioHost> m_audio;
    std::shared_ptr<StepLog> m_steps { std::make_shared<StepLog>() };
};

}

// Fixture of the worker, completion and dictation tests: the application
// fixture's fakes (shell, clipboard, key simulator, shortcuts, microphone)
// with the real stand-in worker over a model directory that passes
// validation, the real local-rules refiner, and scripted ChatGPT and
// app-server refiners (or the real ones of a configuration the test
// gives). The microphone is fed from the test's thread.
//
// One fixture per test process (the stand-in's log and scenario travel in
// the environment). Used by the test's thread; the steps under test run on
// it or on threads the test starts.
#pragma once

#include "desktop/refinement/local_rules_refiner.h"
#include "desktop/state/app_state.h"
#include "support/app_fixture.h"
#include "support/model_directory.h"
#include "support/scripted_refiner.h"
#include "support/standin_worker.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace dictation_test {

using desktop::RefinementRequest;
using desktop::RefinerAvailability;
using desktop::RefinerResult;
using desktop::RefinerError;
using desktop::Result;
using desktop::TextRefinerProvider;

using test_support::ScriptedRefiner;

inline desktop::Settings local_rules_settings()
{
    auto settings = desktop::Settings::defaults();
    settings.textRefinerProvider = TextRefinerProvider::LocalRules;
    return settings;
}

// Plays the main thread for as long as it lives: runs what the steps post
// there (the clipboard write, the paste keystroke) as soon as it is posted.
class MainThreadPump {
public:
    explicit MainThreadPump(platform::FakeMainThread& main_thread)
        : m_thread([&main_thread](std::stop_token stop) {
            while (!stop.stop_requested()) {
                main_thread.run_pending_for_testing();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        })
    {
    }

private:
    std::jthread m_thread;
};

struct DictationFixture {
    // First: it sets the stand-in's environment before any worker starts.
    test_support::StandinWorker worker;
    app_test::AppFixture app;
    MainThreadPump main_thread { app.shell.main_thread() };
    ScriptedRefiner* chatgpt { nullptr };
    ScriptedRefiner* codex { nullptr };
    // Set before `start`: the pipeline's own refiners built from this
    // configuration instead of the scripted ones (no `chatgpt`, `codex`).
    std::optional<desktop::RefinementPipelineConfig> real_refiners;
    std::shared_ptr<desktop::AppState> state;

    // The data file holds `settings` (local rules unless a test says
    // otherwise) and `dictionary`; the model directory is complete unless
    // `with_model` is false.
    std::shared_ptr<desktop::AppState> start(desktop::Settings settings = local_rules_settings(), std::vector<desktop::DictionaryEntry> dictionary = {}, bool with_model = true)
    {
        // The main thread is played at once; the waits only bound a fault.
        *app.shell.managed_state().get<desktop::InsertionTiming>() = {
            .restore_settle = std::chrono::milliseconds(0),
            .paste_wait = std::chrono::seconds(30),
            .paste_finish_wait = std::chrono::seconds(30),
            .clipboard_wait = std::chrono::seconds(30),
        };
        if (with_model)
            test_support::write_model_directory(worker.model_dir());
        desktop::RepositoryFile file;
        file.settings = std::move(settings);
        file.dictionary = std::move(dictionary);
        app.write_data_file(file);

        if (real_refiners) {
            state = app.start_with(desktop::RefinementPipeline(*real_refiners), std::nullopt, worker.config());
            return state;
        }
        std::vector<std::unique_ptr<desktop::TextRefiner>> refiners;
        refiners.push_back(std::make_unique<desktop::LocalRulesRefiner>());
        auto chatgpt_refiner = std::make_unique<ScriptedRefiner>(TextRefinerProvider::ChatGptWeb);
        auto codex_refiner = std::make_unique<ScriptedRefiner>(TextRefinerProvider::CodexAppServer);
        chatgpt = chatgpt_refiner.get();
        codex = codex_refiner.get();
        refiners.push_back(std::move(chatgpt_refiner));
        refiners.push_back(std::move(codex_refiner));
        state = app.start_with(desktop::RefinementPipeline::with_refiners(std::move(refiners)), std::nullopt, worker.config());
        return state;
    }

    // A mono 16-bit microphone at `rate`.
    void give_microphone(std::uint32_t rate = 16000)
    {
        m_rate = rate;
        app.audio->set_default_device_for_testing("测试麦克风", { .channels = 1, .sample_rate = rate, .sample_format = platform::SampleFormat::I16 });
    }

    // `seconds` of a 440 Hz tone into every playing stream, in 20 ms
    // buffers as an audio system delivers them.
    void speak(double seconds)
    {
        auto const total = std::size_t(seconds * m_rate);
        std::size_t const buffer = m_rate / 50;
        std::vector<std::int16_t> samples(buffer);
        for (std::size_t done = 0; done < total; done += buffer) {
            for (std::size_t i = 0; i < buffer; ++i)
                samples[i] = std::int16_t(8000 * std::sin(2 * M_PI * 440.0 * double(done + i) / m_rate));
            app.audio->push_i16_for_testing(std::span<std::int16_t const>(samples.data(), std::min(buffer, total - done)));
        }
    }

    desktop::HostStatus status() const { return (*state->host.lock())->status(); }

    // The "message" of every status emitted so far, in order.
    std::vector<std::string> messages() const
    {
        std::vector<std::string> texts;
        for (auto const& status : app.statuses())
            texts.push_back(status["message"].is_string() ? status["message"].get<std::string>() : std::string());
        return texts;
    }

    std::vector<desktop::HistoryEntry> history() const
    {
        auto guard = state->repository_state.lock();
        return (*guard)->repository->file().history;
    }

    // Files named like a recording in the temporary directory.
    std::vector<std::filesystem::path> recordings() const
    {
        std::vector<std::filesystem::path> found;
        for (auto const& entry : std::filesystem::directory_iterator(app.scratch.path() / "tmp")) {
            if (entry.path().filename().string().starts_with("zorvane-recording-"))
                found.push_back(entry.path());
        }
        return found;
    }

private:
    std::uint32_t m_rate { 16000 };
};

}

// Fixture of the command, shortcut and insertion tests: a fake shell over a
// scratch directory with a fake of every platform service registered the
// way the application registers the real ones, a scripted Globe key, and an
// AppState built like the start-up builds it (or over refiners a test
// gives). No process and no display are involved.
#pragma once

#include "desktop/insertion/insertion_services.h"
#include "desktop/repository/repository_file.h"
#include "desktop/shortcuts/globe_key.h"
#include "desktop/state/app_state.h"
#include "desktop/status/emit_status.h"
#include "platform/fake/fake_accessibility.h"
#include "platform/fake/fake_audio_host.h"
#include "platform/fake/fake_clipboard.h"
#include "platform/fake/fake_file_dialog.h"
#include "platform/fake/fake_global_shortcuts.h"
#include "platform/fake/fake_key_simulator.h"
#include "platform/fake/fake_shell.h"
#include "platform/fake/fake_workspace.h"
#include "support/scratch_directory.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace app_test {

// A Globe key whose remapping check and monitor start the test decides;
// counts the monitors started and stopped. The monitors it hands out share
// its record, so one may outlive it (the AppState holding it goes last).
// Any thread.
class FakeGlobeKey final : public desktop::GlobeKey {
public:
    std::optional<std::string> modifier_mapping_conflict_message() override
    {
        std::lock_guard lock(m_shared->mutex);
        return m_shared->conflict;
    }

    desktop::CommandResult<desktop::GlobeShortcutMonitor> start_monitor(platform::Shell&) override
    {
        std::function<void()> hook;
        {
            std::lock_guard lock(m_shared->mutex);
            ++m_shared->start_attempts;
            if (m_shared->start_error)
                return std::unexpected(*m_shared->start_error);
            hook = m_shared->on_start;
        }
        if (hook)
            hook();
        ++m_shared->running;
        return desktop::GlobeShortcutMonitor([shared = m_shared] {
            --shared->running;
            std::function<void()> hook;
            {
                std::lock_guard lock(shared->mutex);
                hook = shared->on_stop;
            }
            if (hook)
                hook();
        });
    }

    desktop::CommandResult<void> open_accessibility_settings() override
    {
        ++m_shared->accessibility_opened;
        return std::unexpected("无法打开 macOS 辅助功能设置：测试");
    }

    void set_conflict(std::optional<std::string> sentence)
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->conflict = std::move(sentence);
    }
    void fail_start(std::optional<std::string> text)
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->start_error = std::move(text);
    }
    // Run inside a successful start (with the monitor slot's lock held) or
    // a stop.
    void on_start(std::function<void()> hook)
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->on_start = std::move(hook);
    }
    void on_stop(std::function<void()> hook)
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->on_stop = std::move(hook);
    }

    int running() const { return m_shared->running; }
    int start_attempts() const
    {
        std::lock_guard lock(m_shared->mutex);
        return m_shared->start_attempts;
    }
    int accessibility_opened() const { return m_shared->accessibility_opened; }

private:
    struct Shared {
        std::mutex mutex;
        std::optional<std::string> conflict;
        std::optional<std::string> start_error;
        std::function<void()> on_start;
        std::function<void()> on_stop;
        int start_attempts { 0 };
        std::atomic<int> running { 0 };
        std::atomic<int> accessibility_opened { 0 };
    };
    std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
};

inline platform::AppPaths paths_in(std::filesystem::path const& root)
{
    return platform::AppPaths(root / "data" / "zorvane", root / "cache", root / "resources", root / "tmp");
}

inline desktop::LaunchEnvironment quiet_launch()
{
    return { .environment = [](std::string_view) -> std::optional<std::string> { return std::nullopt; }, .checkout_root = "/nonexistent-checkout" };
}

struct AppFixture {
    test_support::ScratchDirectory scratch;
    // Before the shell: the registered factory makes simulators that write
    // into it.
    platform::FakeKeySimulator keys;
    platform::FakeShell shell;
    std::shared_ptr<platform::FakeGlobalShortcuts> shortcuts = std::make_shared<platform::FakeGlobalShortcuts>();
    std::shared_ptr<platform::FakeClipboard> clipboard = std::make_shared<platform::FakeClipboard>();
    std::shared_ptr<platform::FakeWorkspace> workspace = std::make_shared<platform::FakeWorkspace>();
    std::shared_ptr<platform::FakeAccessibility> accessibility = std::make_shared<platform::FakeAccessibility>();
    std::shared_ptr<platform::FakeFileDialog> dialog;
    std::shared_ptr<FakeGlobeKey> globe = std::make_shared<FakeGlobeKey>();
    // No input device until a test gives it one.
    std::shared_ptr<platform::FakeAudioHost> audio = std::make_shared<platform::FakeAudioHost>();

    // By default the test's thread plays the command thread, not the main
    // thread, as the commands run in the application.
    explicit AppFixture(platform::FakeShellOptions options = { .main_thread = platform::MainThreadIs::Nobody })
        : shell(with_paths(std::move(options), scratch.path()))
        , dialog(std::make_shared<platform::FakeFileDialog>(shell.main_thread()))
    {
        std::filesystem::create_directories(scratch.path() / "tmp");
        auto& managed = shell.managed_state();
        managed.manage<platform::GlobalShortcuts>(shortcuts);
        managed.manage<platform::Clipboard>(clipboard);
        managed.manage<platform::Workspace>(workspace);
        managed.manage<platform::Accessibility>(accessibility);
        managed.manage<platform::FileDialog>(dialog);
        managed.manage(std::make_shared<platform::KeySimulatorFactory>(keys.factory()));
        managed.manage<desktop::GlobeKey>(globe);
        managed.manage<platform::AudioHost>(audio);
        // No test waits out the real settle or paste time.
        managed.manage(std::make_shared<desktop::InsertionTiming>(desktop::InsertionTiming {
            .restore_settle = std::chrono::milliseconds(0),
            .paste_wait = std::chrono::milliseconds(50),
            .paste_finish_wait = std::chrono::milliseconds(50),
            .clipboard_wait = std::chrono::milliseconds(50),
        }));
    }

    // Tasks a test started (a failed shortcut hand-over reports from one)
    // end before the shell they use goes away.
    ~AppFixture() { shell.task_runtime().wait_for_tasks_for_testing(); }

    std::filesystem::path data_dir() const { return scratch.path() / "data" / "zorvane"; }

    // A data file holding exactly this content, before `start`.
    void write_data_file(desktop::RepositoryFile const& file) const
    {
        std::filesystem::create_directories(data_dir());
        std::ofstream(data_dir() / desktop::kDataFileName, std::ios::binary) << *desktop::write_repository_file(file);
    }
    void write_settings(desktop::Settings settings) const
    {
        desktop::RepositoryFile file;
        file.settings = std::move(settings);
        write_data_file(file);
    }

    // Built like the start-up does and handed to the shell.
    std::shared_ptr<desktop::AppState> start()
    {
        auto state = desktop::AppState::from_app(shell, quiet_launch());
        shell.managed_state().manage(state);
        return state;
    }

    // The same over the given refiners, and with the repository of the
    // data directory (or the given open failure).
    std::shared_ptr<desktop::AppState> start_with(desktop::RefinementPipeline pipeline, std::optional<std::string> open_error = std::nullopt)
    {
        auto repository = open_error ? desktop::RepositoryState::failed(*open_error) : desktop::RepositoryState::from_open(desktop::JsonRepository::open(data_dir()));
        auto state = desktop::AppState::with_worker({
            .model_dir = scratch.path() / "model",
            .worker_config = core::WorkerConfig::create("python3", "worker.py", scratch.path() / "model", "mock"),
            .browser_runtime_manager = desktop::BrowserRuntimeManager(scratch.path() / "browser-runtime"),
            .refinement_pipeline = std::move(pipeline),
            .repository_state = std::move(repository),
        });
        shell.managed_state().manage(state);
        return state;
    }

    std::vector<nlohmann::json> statuses() const
    {
        std::vector<nlohmann::json> payloads;
        for (auto const& event : shell.events_named(desktop::kStatusEvent))
            payloads.push_back(event.payload);
        return payloads;
    }

private:
    static platform::FakeShellOptions with_paths(platform::FakeShellOptions options, std::filesystem::path const& root)
    {
        if (!options.paths)
            options.paths = paths_in(root);
        return options;
    }
};

// The session state moved directly, as the dictation steps would.
inline void set_session_state(desktop::AppState& state, core::SessionState session)
{
    auto host = state.host.lock();
    (*host)->force_session_state_unchecked(session);
}

}

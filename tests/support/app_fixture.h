// Fixture of the command, shortcut and insertion tests: a fake shell over a
// scratch directory with a fake of every platform service registered the
// way the application registers the real ones (a scripted Globe-key tap
// among them), and an AppState built like the start-up builds it (or over
// refiners a test gives). No process and no display are involved.
#pragma once

#include "desktop/insertion/insertion_services.h"
#include "desktop/repository/repository_file.h"
#include "desktop/startup/compose_app_state.h"
#include "desktop/state/app_state.h"
#include "desktop/status/emit_status.h"
#include "platform/fake/fake_accessibility.h"
#include "platform/fake/fake_audio_host.h"
#include "platform/fake/fake_clipboard.h"
#include "platform/fake/fake_command_runner.h"
#include "platform/fake/fake_file_dialog.h"
#include "platform/fake/fake_global_shortcuts.h"
#include "platform/fake/fake_globe_tap.h"
#include "platform/fake/fake_key_simulator.h"
#include "platform/fake/fake_shell.h"
#include "platform/fake/fake_system_settings.h"
#include "platform/fake/fake_url_opener.h"
#include "platform/fake/fake_workspace.h"
#include "support/registry_plist.h"
#include "support/scratch_directory.h"
#include "support/scratch_shell_paths.h"

#include <algorithm>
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

using test_support::paths_in;
using test_support::with_paths;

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
    std::shared_ptr<platform::FakeGlobeTap> globe_tap = std::make_shared<platform::FakeGlobeTap>();
    std::shared_ptr<platform::FakeCommandRunner> commands = std::make_shared<platform::FakeCommandRunner>();
    std::shared_ptr<platform::FakeSystemSettings> system_settings = std::make_shared<platform::FakeSystemSettings>();
    std::shared_ptr<platform::FakeUrlOpener> url_opener = std::make_shared<platform::FakeUrlOpener>();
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
        managed.manage<platform::GlobeTap>(globe_tap);
        managed.manage<platform::CommandRunner>(commands);
        managed.manage<platform::SystemSettings>(system_settings);
        managed.manage<platform::AudioHost>(audio);
        managed.manage<platform::UrlOpener>(url_opener);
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
        auto state = desktop::compose_app_state(shell, quiet_launch());
        shell.managed_state().manage(state);
        return state;
    }

    // The same over the given refiners, and with the repository of the
    // data directory (or the given open failure).
    // A test that runs a worker gives its configuration (the model
    // directory is the configuration's).
    std::shared_ptr<desktop::AppState> start_with(desktop::RefinementPipeline pipeline, std::optional<std::string> open_error = std::nullopt, std::optional<core::WorkerConfig> worker = std::nullopt)
    {
        auto repository = open_error ? desktop::RepositoryState::not_opened(*open_error) : desktop::RepositoryState::from_open(desktop::JsonRepository::open(data_dir()));
        auto config = worker ? std::move(*worker) : core::WorkerConfig::create("python3", "worker.py", scratch.path() / "model", "mock");
        auto model_dir = config.model;
        auto state = desktop::AppState::from_parts({
            .model_dir = std::move(model_dir),
            .worker_config = std::move(config),
            .browser_runtime_manager = desktop::BrowserRuntimeManager(scratch.path() / "browser-runtime"),
            .refinement_pipeline = std::move(pipeline),
            .repository_state = std::move(repository),
            .show_status = desktop::emit_status_and_reply,
        });
        shell.managed_state().manage(state);
        return state;
    }

    // The keyboard settings turn the Globe key of the "Magic Keyboard" into
    // Caps Lock; answers the sentence the binding then shows.
    std::string remap_globe_key() const
    {
        commands->set_output_for_testing(globe_test::registry_plist({ globe_test::Keyboard { .pairs = { globe_test::mapping_pair(globe_test::kGlobe, globe_test::kCapsLock) } } }));
        return globe_test::conflict_sentence("Magic Keyboard", "大写锁定键");
    }

    // How often the accessibility pane was asked for.
    size_t accessibility_panes_opened() const
    {
        return std::ranges::count_if(system_settings->opened_for_testing(), [](std::string const& address) { return address.ends_with("Privacy_Accessibility"); });
    }

    std::vector<nlohmann::json> statuses() const
    {
        std::vector<nlohmann::json> payloads;
        for (auto const& event : shell.events_named(desktop::kStatusEvent))
            payloads.push_back(event.payload);
        return payloads;
    }
};

// The session state moved directly, as the dictation steps would.
inline void set_session_state(desktop::AppState& state, core::SessionState session)
{
    auto host = state.host.lock();
    (*host)->force_session_state_unchecked(session);
}

}

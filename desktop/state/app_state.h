// AppState: the one shared state of the desktop application.
//
// Built once by the setup hook (`compose_app_state`), handed to the
// shell's managed state and never replaced; every command, task and
// thread reaches it from there.
// Each field but the pipeline and the managers sits behind a lock or is
// atomic, so any thread may use it. Lock order: `active_capture`, then
// `host`, then `repository_state`, then `prepared_dictionary`; nothing
// takes an earlier one while holding a later one.
#pragma once

#include "core/channel.h"
#include "core/guarded.h"
#include "core/shortcut_coordinator.h"
#include "core/worker_config.h"
#include "desktop/browser_runtime/browser_runtime_manager.h"
#include "desktop/globe_shortcut/globe_shortcut_monitor.h"
#include "desktop/model_download/model_download_manager.h"
#include "desktop/refinement/refinement_pipeline.h"
#include "desktop/repository/repository_state.h"
#include "desktop/state/active_capture.h"
#include "desktop/state/dictation_phase.h"
#include "desktop/state/host.h"
#include "desktop/state/host_door.h"
#include "desktop/state/prepared_dictionary.h"
#include "platform/app_paths.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace desktop {

enum class ShortcutRegistered {
    No,
    Yes,
};

// What `AppState::from_parts` takes over.
struct AppStateParts {
    std::filesystem::path model_dir;
    core::WorkerConfig worker_config;
    BrowserRuntimeManager browser_runtime_manager;
    RefinementPipeline refinement_pipeline;
    RepositoryState repository_state;
    // Where the model download reads its repository, revision and hub
    // endpoint; none set means the build's defaults.
    platform::EnvironmentLookup model_download_environment;
    // How the long flows show the Host they hold (`emit_status_and_reply`
    // in the application).
    HostStatusSink& show_status;
};

// While the settings page records a new shortcut, the program lets go of
// its keys; the number of the recorder's last word tells a lapsed hold from
// one renewed since.
struct ShortcutRecorderHold {
    std::uint64_t last_word { 0 };
    bool suspended { false };
};

class AppState : public std::enable_shared_from_this<AppState> {
public:
    // Builds the state from its parts: the application's, put together
    // from the shell and the environment by `compose_app_state`
    // (desktop/startup/compose_app_state.h), or a test's own.
    static std::shared_ptr<AppState> from_parts(AppStateParts parts);

    AppState(AppState const&) = delete;
    AppState& operator=(AppState const&) = delete;

    core::Guarded<Host> host;
    ModelDownloadManager model_download_manager;
    BrowserRuntimeManager browser_runtime_manager;
    RefinementPipeline refinement_pipeline;
    core::Guarded<RepositoryState> repository_state;
    // The dictionary prepared for the dictation road at the repository's
    // last dictionary revision; taken only with `repository_state` held.
    core::Guarded<PreparedDictionaryCache> prepared_dictionary;
    core::Guarded<std::optional<ActiveCapture>> active_capture;
    core::Guarded<core::ShortcutCoordinator> shortcut_coordinator;
    core::Guarded<std::optional<std::chrono::steady_clock::time_point>> last_toggle;
    core::Guarded<std::optional<core::Sender<core::ShortcutAction>>> shortcut_sender;
    std::shared_ptr<std::atomic<bool>> stop_pending;
    core::Guarded<std::optional<std::string>> registered_binding;
    core::Guarded<std::optional<GlobeShortcutMonitor>> globe_monitor;
    // The accelerators Escape is registered under while a dictation can be
    // cancelled: alone and with the binding's modifiers (escape_shortcut.h).
    core::Guarded<std::vector<std::string>> escape_accelerators;
    // The settings page's shortcut recorder (shortcuts/shortcut_recorder.h).
    core::Guarded<ShortcutRecorderHold> shortcut_recorder;
    std::atomic<std::uint32_t> login_generation { 0 };
    std::atomic<bool> login_monitor_running { false };
    DictationPhaseCell dictation_phase;
    // Every change of the Host's session state, readable without its lock.
    std::shared_ptr<SessionStateMirror> const session_state_mirror;

    // The stored settings' values, or the defaults when there is no
    // repository or its lock is poisoned. Take only the repository lock, so
    // a holder of the Host lock may call them.
    core::ShortcutMode current_shortcut_mode() const;
    std::string current_shortcut_binding() const;

    // Takes the Host lock (so its holder must not call this); a poisoned
    // lock drops the message. Emits nothing.
    void set_shortcut_status(std::string_view binding, ShortcutRegistered registered, std::string message);

    // The Host with the sink it is shown through, for a flow that holds it
    // in a `HostScope`.
    HostDoor host_door() { return { .host = host, .show_status = m_show_status }; }

private:
    AppState(Host initial_host, std::shared_ptr<SessionStateMirror> mirror, ModelDownloadManager models, AppStateParts parts, core::ShortcutMode mode);

    HostStatusSink& m_show_status;
};

}

// The members of AppState each group of commands uses, as references.
//
// A command body takes the view of its group instead of the whole
// AppState, so its signature says what it may touch: a model command
// reaches the Host and the model download and nothing else. Each view is
// built from the AppState in one place, its constructor
// (command_views.cpp); the command table builds the one a body takes, and
// a caller that holds the AppState (a test, another command) hands it
// over as it is. A view is used only within the call it was built for,
// while its AppState is alive. The members keep AppState's names, locks
// and lock order (app_state.h).
#pragma once

#include "core/guarded.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace desktop {

// Named, not included: a view only refers to them, and the command headers
// that declare a body with its view stay light for their includers.
class AppState;
class BrowserRuntimeManager;
class Host;
class ModelDownloadManager;
class RefinementPipeline;
struct RepositoryState;

// The model-download commands.
struct ModelCommandsView {
    ModelCommandsView(AppState& state);

    core::Guarded<Host> const& host;
    ModelDownloadManager const& model_download_manager;
};

// The settings, dictionary and history commands' repository steps and
// their status lines.
struct RepositoryCommandsView {
    RepositoryCommandsView(AppState& state);

    core::Guarded<Host> const& host;
    core::Guarded<RepositoryState> const& repository_state;
};

// The managed browser's download commands. The download's hooks may
// outlive the command by minutes, so they hold the AppState weakly
// (`owner`) and reach the pipeline through it only while it lives.
struct BrowserCommandsView {
    BrowserCommandsView(AppState& state);

    core::Guarded<Host> const& host;
    BrowserRuntimeManager const& browser_runtime_manager;
    RefinementPipeline const& refinement_pipeline;
    std::weak_ptr<AppState> owner;
};

// The overlay action's dismissal.
struct OverlayCommandsView {
    OverlayCommandsView(AppState& state);

    core::Guarded<Host> const& host;
};

// The ChatGPT bridge's commands and their login monitor.
struct ChatGptCommandsView {
    ChatGptCommandsView(AppState& state);

    core::Guarded<Host> const& host;
    RefinementPipeline const& refinement_pipeline;
    std::atomic<std::uint32_t>& login_generation;
    std::atomic<bool>& login_monitor_running;
};

}

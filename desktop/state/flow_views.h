// The narrow views of AppState that the long flows take: each names the
// members a flow may touch, so a step's signature says what it reaches.
//
// Built from AppState in one place (`of`), by the flow's entry point, and
// only for the length of that flow. Each member keeps its own lock; a view
// takes none. A flow that holds the Host reaches it through the view's
// door (state/host_door.h), opened with a `HostScope`.
#pragma once

#include "core/guarded.h"
#include "desktop/model_download/model_download_manager.h"
#include "desktop/refinement/refinement_pipeline.h"
#include "desktop/state/active_capture.h"
#include "desktop/state/dictation_phase.h"
#include "desktop/state/host_door.h"
#include "desktop/state/repository_preferences.h"

#include <optional>

namespace desktop {

class AppState;

// What the completion step reads and refines with: the refiners, the
// stored settings and dictionary (and the history it adds to), and the
// phase a dictation commits against.
struct CompletionView {
    RefinementPipeline& refinement_pipeline;
    RepositoryView repository;
    DictationPhaseCell& dictation_phase;

    static CompletionView of(AppState& state);
};

// What the worker and model flows use: the Host's door and the model
// directory's check.
struct WorkerView {
    HostDoor host;
    ModelDownloadManager& model_download_manager;

    static WorkerView of(AppState& state);
};

// What a dictation's start and stop use: the Host's door, the stored
// capture, the phase, the model check, and what the completion uses.
struct DictationView {
    HostDoor host;
    core::Guarded<std::optional<ActiveCapture>>& active_capture;
    DictationPhaseCell& dictation_phase;
    ModelDownloadManager& model_download_manager;
    CompletionView completion;

    static DictationView of(AppState& state);
};

}

/*
 * Fills the views with references to AppState's own members, so a view must not outlive the state
 * it was built from.
 */
#include "desktop/state/flow_views.h"

#include "desktop/state/app_state.h"

namespace desktop {

CompletionView CompletionView::of(AppState& state)
{
    return {
        .refinement_pipeline = state.refinement_pipeline,
        .repository = RepositoryView::of(state),
        .dictation_phase = state.dictation_phase,
    };
}

WorkerView WorkerView::of(AppState& state)
{
    return { .host = state.host_door(), .model_download_manager = state.model_download_manager };
}

DictationView DictationView::of(AppState& state)
{
    // `dictation_phase` here and in the nested completion view is the same cell, so both see one
    // cancel request.
    return {
        .host = state.host_door(),
        .active_capture = state.active_capture,
        .dictation_phase = state.dictation_phase,
        .model_download_manager = state.model_download_manager,
        .completion = CompletionView::of(state),
    };
}

}

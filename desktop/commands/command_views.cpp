/*
 * Binds each command group's view to members of one `AppState`. Nothing is copied apart from the
 * weak owner, so a view sees later changes and must not outlive the state.
 */
#include "desktop/commands/command_views.h"

#include "desktop/browser_runtime/browser_runtime_manager.h"
#include "desktop/model_download/model_download_manager.h"
#include "desktop/refinement/refinement_pipeline.h"
#include "desktop/repository/repository_state.h"
#include "desktop/state/app_state.h"
#include "desktop/state/host.h"

namespace desktop {

ModelCommandsView::ModelCommandsView(AppState& state)
    : host(state.host)
    , model_download_manager(state.model_download_manager)
{
}

RepositoryCommandsView::RepositoryCommandsView(AppState& state)
    : host(state.host)
    , repository_state(state.repository_state)
{
}

BrowserCommandsView::BrowserCommandsView(AppState& state)
    : host(state.host)
    , browser_runtime_manager(state.browser_runtime_manager)
    , refinement_pipeline(state.refinement_pipeline)
    , owner(state.weak_from_this())
{
}

OverlayCommandsView::OverlayCommandsView(AppState& state)
    : host(state.host)
{
}

ChatGptCommandsView::ChatGptCommandsView(AppState& state)
    : host(state.host)
    , refinement_pipeline(state.refinement_pipeline)
    , login_generation(state.login_generation)
    , login_monitor_running(state.login_monitor_running)
{
}

}

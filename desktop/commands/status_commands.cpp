#include "desktop/commands/status_commands.h"

#include "desktop/state/app_state.h"
#include "desktop/status/emit_status.h"

namespace desktop {

CommandResult<HostStatus> dismiss_overlay_action(platform::Shell& app, AppState& state)
{
    auto host = state.host.lock();
    if (!host)
        return std::unexpected(kOverlayDismissFailedText);
    (*host)->overlay_action_attached = false;
    (*host)->overlay_action.reset();
    return emit_status_and_reply(app, **host);
}

}

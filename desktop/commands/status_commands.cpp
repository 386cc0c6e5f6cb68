#include "desktop/commands/status_commands.h"

#include "desktop/records/result.h"
#include "desktop/state/host.h"
#include "desktop/status/change_host.h"

namespace desktop {

Result<HostStatus> dismiss_overlay_action(platform::Shell& app, OverlayCommandsView const& state)
{
    // Put off, not only hidden: the same prompt is not offered again until
    // the refiner is chosen again or the application starts anew.
    return change_host_and_reply(app, state.host, kOverlayDismissFailedText, [](Host& host) { host.dismiss_overlay_action(); });
}

}

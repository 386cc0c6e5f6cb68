// HostDoor: the way a long flow reaches the Host, the guarded Host together
// with how a change of it is shown to the windows.
//
// Showing the Host decides the overlay and sends the status event, which
// status/ does above state/; so state/ names only the shape of that step
// (`HostStatusSink`), and the composition binds the one the application
// uses (`emit_status_and_reply`) into `AppState`. A flow gets its door
// from its view (state/flow_views.h) or from `AppState::host_door`, and
// opens it with a `HostScope` (state/host_scope.h). A pair of references;
// any thread.
#pragma once

#include "core/guarded.h"
#include "desktop/state/host.h"
#include "desktop/state/host_status.h"

namespace platform {
class Shell;
}

namespace desktop {

// Called by the holder of the Host lock, with the Host from inside it:
// shows it to every window without waiting and answers the snapshot it
// sent. It takes the repository lock itself, so the caller holds none
// that comes after the Host lock.
using HostStatusSink = HostStatus(platform::Shell& app, Host const& host);

struct HostDoor {
    core::Guarded<Host>& host;
    HostStatusSink& show_status;
};

}

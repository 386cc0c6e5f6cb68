// emit_status: the one way a change of the Host reaches the windows.
//
// Called by the thread that holds the Host lock, with the Host from inside
// that lock; it takes the repository lock itself (after the Host lock in
// the lock order), so the caller must not hold that one. It never waits:
// the overlay's window update is posted to the main thread (run at once
// when the caller is the main thread), the overlay completion is a delayed
// post, and every failure (post, task, emit) is ignored.
#pragma once

#include "desktop/state/host.h"
#include "desktop/state/host_status.h"

namespace platform {
class Shell;
}

namespace desktop {

inline constexpr char const* kStatusEvent = "zorvane://status";

void emit_status(platform::Shell& app, Host const& host);

// `emit_status`, answering the snapshot it sent: the reply of a command
// that ends with an emission. The reply is then exactly as fresh as the
// event (the repository's settings and counts, the same ordering mark),
// so whichever of the two reaches a page last shows the same state.
HostStatus emit_status_and_reply(platform::Shell& app, Host const& host);

// The snapshot `emit_status` sends: the Host's, with the settings, counts
// and persistence message fresh from the repository when it can be read.
HostStatus status_for_emission(platform::Shell& app, Host const& host);

}

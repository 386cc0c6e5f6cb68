// The DevTools port of the controlled browser: whether it is free, and
// closing whatever browser listens on it.
//
// None of these touch a bridge's state. `abort_browser_at_port` is what the
// cancel path calls from another thread, without the refiner's lock, while
// a refinement may be waiting inside a DevTools command on its own
// connection. All run on the caller's thread.
#pragma once

#include "desktop/chatgpt_bridge/bridge_result.h"
#include "desktop/records/result.h"

#include <cstdint>

namespace desktop {

// Fails for port 0 and when a loopback listener cannot be bound to it.
Result<void> ensure_debug_port_available(std::uint16_t port);

// One "Browser.close" over a connection of its own; every failure on the
// way ends it silently.
void abort_browser_at_port(std::uint16_t port);

// `abort_browser_at_port`, then waits in 80 ms steps until the port can be
// bound, at most until the deadline.
Result<void> close_browser_at_debug_port(std::uint16_t port, Deadline deadline);

}

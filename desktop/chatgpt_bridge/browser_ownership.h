// Whether the browser on the DevTools port is one of the program's own:
// launched by it, or adopted after an earlier run launched it.
//
// A Chromium-family browser locks the profile it runs with: the profile's
// "SingletonLock" is a symbolic link to "<host name>-<process id>". The
// browser behind a DevTools connection names its own process id
// ("SystemInfo.getProcessInfo"), so a browser is ours exactly when that
// process holds the lock of one of our login profiles on this host. Only
// such a browser is closed by a cancel or a logout; any other browser that
// happens to listen on the port is left running. Runs on the caller's
// thread with a connection of its own; no bridge state, no lock.
#pragma once

#include "desktop/chatgpt_bridge/bridge_result.h"
#include "desktop/chatgpt_bridge/cdp_client.h"
#include "desktop/records/result.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

namespace desktop {

enum class BrowserAtPort {
    None,    // nothing answers on the port
    Own,     // ours, and closed
    Foreign, // another program's, left running
};

// The process id of a lock link's target "<host>-<pid>" taken on `host`.
std::optional<std::int64_t> profile_lock_pid(std::string_view lock_target, std::string_view host);

// The browser process id the browser behind `client` reports.
Result<std::int64_t> browser_process_id(CdpClient& client, Deadline deadline);

// Whether the browser behind `client` holds the lock of one of `profiles`.
bool browser_holds_profile(CdpClient& client, std::span<std::filesystem::path const> profiles, Deadline deadline);

// The cancel path: one "Browser.close" to the browser on the port when it
// is ours; every failure on the way counts as no browser.
BrowserAtPort abort_own_browser_at_port(std::uint16_t port, std::span<std::filesystem::path const> profiles);

// The logout: when our browser answers on the port, closes it and waits
// until the port is free (`close_browser_at_debug_port`, whose failure is
// the error); a foreign browser is left running.
Result<BrowserAtPort> close_own_browser_at_debug_port(std::uint16_t port,
    std::span<std::filesystem::path const> profiles, Deadline deadline);

}

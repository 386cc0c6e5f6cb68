// The wait for a login the user finishes in the visible ChatGPT window:
// it watches the browser's chat tabs until one shows the composer, then
// closes the browser.
//
// It keeps no bridge state and takes no lock: it opens a DevTools
// connection of its own to whatever browser listens on the port, so it may
// run on its own thread beside a refinement or a command that holds the
// refiner's lock. Blocks its caller until the login, the deadline or a
// DevTools failure.
#pragma once

#include "desktop/chatgpt_bridge/bridge_result.h"
#include "desktop/records/result.h"

#include <chrono>
#include <cstdint>
#include <string_view>

namespace desktop {

inline constexpr char const* kChatGptLoginWaitTimedOutText = "等待 ChatGPT 登录完成超时。";

// Connects within 12 s (or the whole time-out, when shorter), then looks at
// every chat tab, best first, every 350 ms; each look at most 3 s. A ready
// composer ends the wait with "Browser.close", whose sending is the result.
Result<void> wait_for_chatgpt_login_and_close(std::chrono::milliseconds timeout, std::uint16_t port,
    std::string_view site_host);

}

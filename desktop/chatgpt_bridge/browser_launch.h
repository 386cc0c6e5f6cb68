// The command line the controlled browser is started with.
//
// A pure function; any thread may call it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace desktop {

struct BrowserLaunch {
    std::uint16_t port { 0 };
    std::filesystem::path profile_dir;
    bool managed { false };  // the browser the program installed itself
    bool visible { false };  // the login window or the debug mode
    bool headless { false }; // only when not visible and a user agent was found
    std::optional<std::string> user_agent;
    std::string page;        // opened last: the project or the home address
};

// The DevTools flags on the loopback interface, the profile, the first-run
// switches, the managed browser's extra switches, the window mode, the
// user agent and the page, in that order.
std::vector<std::string> browser_launch_arguments(BrowserLaunch const& launch);

}

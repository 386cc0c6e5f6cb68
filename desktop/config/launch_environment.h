// LaunchEnvironment: what the start-up reads besides the shell's paths:
// the process environment and the development checkout fixed at build
// time. Tests give their own, so nothing here reads the real environment
// unless asked to. A plain value; any thread.
#pragma once

#include "platform/app_paths.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace desktop {

struct LaunchEnvironment {
    platform::EnvironmentLookup environment;
    // The source tree of this build; the worker's interpreter and script
    // fall back to files under it.
    std::filesystem::path checkout_root;
    // The system browsers the ChatGPT refiner looks for, in order; none:
    // this platform's own list. Tests give an empty one for a machine that
    // has no browser.
    std::optional<std::vector<std::filesystem::path>> system_browsers;

    std::optional<std::string> variable(std::string_view name) const
    {
        return environment ? environment(name) : std::nullopt;
    }

    // The real environment, with the checkout given by the executable.
    static LaunchEnvironment from_process(std::filesystem::path checkout_root);
};

}

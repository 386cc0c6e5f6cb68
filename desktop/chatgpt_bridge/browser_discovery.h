// Which browser the ChatGPT bridge starts: the one ZORVANE_BROWSER_PATH
// names, then the managed browser the program installed, then the system
// browsers in their fixed order; each only when it is an existing regular
// file (symbolic links followed).
//
// These look at the file system only; any thread may call them.
#pragma once

#include "desktop/chatgpt_bridge/chatgpt_bridge_config.h"

#include <filesystem>
#include <optional>
#include <span>

namespace desktop {

std::optional<std::filesystem::path> find_browser_executable(ChatGptBridgeConfig const& config);

// ZORVANE_BROWSER_PATH of the environment when it names a file, else the
// first of `candidates` (the system browsers) that is there; for the
// browser runtime's "system browser available".
std::optional<std::filesystem::path> find_system_browser_executable(platform::EnvironmentLookup const& environment,
    std::span<std::filesystem::path const> candidates);
std::optional<std::filesystem::path> find_system_browser_executable(
    platform::EnvironmentLookup const& environment = platform::process_environment());

std::optional<std::filesystem::path> find_system_browser_executable_without_override(
    std::span<std::filesystem::path const> candidates);
std::optional<std::filesystem::path> find_system_browser_executable_without_override();

// True when the configuration has a managed browser and it is `path`
// (compared component by component).
bool is_managed_browser(ChatGptBridgeConfig const& config, std::filesystem::path const& path);

// The profile a browser runs with: the isolated profile beside
// `profile_dir` for the managed browser, `profile_dir` itself otherwise.
std::filesystem::path browser_profile_dir(ChatGptBridgeConfig const& config, std::filesystem::path const& executable);

}

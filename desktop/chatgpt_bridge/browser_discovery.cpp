#include "desktop/chatgpt_bridge/browser_discovery.h"

#include <system_error>

namespace desktop {

namespace {

bool is_existing_file(std::filesystem::path const& path)
{
    std::error_code ignored;
    return std::filesystem::is_regular_file(path, ignored);
}

}

std::optional<std::filesystem::path> find_system_browser_executable_without_override(
    std::span<std::filesystem::path const> candidates)
{
    for (auto const& candidate : candidates) {
        if (is_existing_file(candidate))
            return candidate;
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> find_system_browser_executable_without_override()
{
    auto const candidates = default_system_browsers();
    return find_system_browser_executable_without_override(candidates);
}

std::optional<std::filesystem::path> find_system_browser_executable(platform::EnvironmentLookup const& environment,
    std::span<std::filesystem::path const> candidates)
{
    if (auto const named = environment("ZORVANE_BROWSER_PATH"); named && is_existing_file(*named))
        return std::filesystem::path(*named);
    return find_system_browser_executable_without_override(candidates);
}

std::optional<std::filesystem::path> find_system_browser_executable(platform::EnvironmentLookup const& environment)
{
    auto const candidates = default_system_browsers();
    return find_system_browser_executable(environment, candidates);
}

std::optional<std::filesystem::path> find_browser_executable(ChatGptBridgeConfig const& config)
{
    if (config.browser_override && is_existing_file(*config.browser_override))
        return config.browser_override;
    if (config.managed_browser && is_existing_file(*config.managed_browser))
        return config.managed_browser;
    return find_system_browser_executable_without_override(config.system_browsers);
}

bool is_managed_browser(ChatGptBridgeConfig const& config, std::filesystem::path const& path)
{
    return config.managed_browser && *config.managed_browser == path;
}

std::filesystem::path browser_profile_dir(ChatGptBridgeConfig const& config, std::filesystem::path const& executable)
{
    if (!is_managed_browser(config, executable))
        return config.profile_dir;
    return parent_directory(config.profile_dir).value_or(std::filesystem::path {}) / kChatGptIsolatedProfileName;
}

}

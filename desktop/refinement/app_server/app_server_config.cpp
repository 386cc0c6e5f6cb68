/*
 * Works out which Codex program to run and how long a refinement may take, and checks whether that
 * program exists. from_environment fills the configuration, falling back to defaults for what is
 * missing or unreadable. File checks ignore system errors and treat them as "not found", so none
 * of them throws for an inaccessible path.
 */
#include "desktop/refinement/app_server/app_server_config.h"

#include <algorithm>
#include <charconv>
#include <system_error>

namespace desktop {

namespace {

bool names_regular_file(std::filesystem::path const& path)
{
    std::error_code ignored;
    return std::filesystem::is_regular_file(path, ignored);
}

}

CodexAppServerConfig CodexAppServerConfig::from_environment(platform::EnvironmentLookup const& environment, std::filesystem::path cwd)
{
    // An empty lookup function behaves like an environment in which no variable is set.
    auto lookup = [&](std::string_view name) -> std::optional<std::string> {
        return environment ? environment(name) : std::nullopt;
    };
    CodexAppServerConfig config;
    if (auto configured = lookup("ZORVANE_CODEX_PATH"))
        config.program = std::move(*configured);
    else if (names_regular_file(kBundledCodexProgram))
        config.program = kBundledCodexProgram;
    auto timeout = lookup("ZORVANE_REFINER_TIMEOUT_SECONDS");
    config.timeout = refiner_timeout(timeout ? std::optional<std::string_view>(*timeout) : std::nullopt);
    config.cwd = std::move(cwd);
    return config;
}

std::chrono::seconds refiner_timeout(std::optional<std::string_view> text)
{
    if (!text)
        return kDefaultRefinerTimeout;
    std::string_view digits = *text;
    if (digits.starts_with('+'))
        digits.remove_prefix(1);
    // from_chars takes no sign of its own, so "-1" and "++1" fail here.
    if (digits.empty() || digits.front() < '0' || digits.front() > '9')
        return kDefaultRefinerTimeout;
    std::uint64_t seconds = 0;
    // Parsing must reach the end of the text: "30s" stops at the "s" and gives the default 20,
    // while "+45" gives 45. A number beyond 64 bits is reported through `error`.
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), seconds);
    if (error != std::errc() || end != digits.data() + digits.size())
        return kDefaultRefinerTimeout;
    auto const low = static_cast<std::uint64_t>(kMinRefinerTimeout.count());
    auto const high = static_cast<std::uint64_t>(kMaxRefinerTimeout.count());
    // Clamping happens on the unsigned value before the cast, so a huge number becomes 120 and
    // cannot turn negative. Likewise 3 becomes 5.
    return std::chrono::seconds(static_cast<std::chrono::seconds::rep>(std::clamp(seconds, low, high)));
}

bool executable_available(std::string_view program, std::optional<std::string_view> search_path)
{
    std::filesystem::path const path(program);
    // Empty parts come from a trailing slash and are not counted: "bin/" has one component,
    // "./codex" has two and is checked directly.
    auto components = std::count_if(path.begin(), path.end(), [](auto const& part) { return !part.empty(); });
    if (path.is_absolute() || components >= 2)
        return names_regular_file(path);
    if (program.empty() || !search_path)
        return false;
    std::string_view rest = *search_path;
    // "/usr/bin::/opt" is tried as "/usr/bin", an empty directory and "/opt". Joining the empty
    // one leaves the bare name, which resolves against the current directory. The last entry has
    // no colon, and substr then takes all that remains.
    for (;;) {
        auto colon = rest.find(':');
        std::filesystem::path directory(rest.substr(0, colon));
        if (names_regular_file(directory / path))
            return true;
        if (colon == std::string_view::npos)
            return false;
        rest.remove_prefix(colon + 1);
    }
}

}

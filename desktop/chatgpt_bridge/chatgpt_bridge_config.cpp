#include "desktop/chatgpt_bridge/chatgpt_bridge_config.h"

#include "core/read_file.h"
#include "core/text.h"
#include "core/utf8.h"

#include <algorithm>

namespace desktop {

namespace {

std::optional<std::uint64_t> parse_number(std::optional<std::string> const& raw, std::uint64_t max)
{
    if (!raw)
        return std::nullopt;
    return core::parse_unsigned_decimal(*raw, max);
}

std::optional<std::string> project_url_source(std::filesystem::path const& profile_dir, platform::EnvironmentLookup const& environment)
{
    if (auto value = environment("ZORVANE_CHATGPT_PROJECT_URL")) {
        // A variable that is set but not text does not fall back to the file.
        if (!core::is_valid_utf8(*value))
            return std::nullopt;
        return value;
    }
    auto const parent = parent_directory(profile_dir);
    if (!parent)
        return std::nullopt;
    auto text = core::read_text_file((*parent / kChatGptProjectUrlFileName).string());
    if (!text)
        return std::nullopt;
    return std::move(*text);
}

}

std::vector<std::filesystem::path> default_system_browsers()
{
    return { "/usr/bin/google-chrome", "/usr/bin/chromium", "/usr/bin/microsoft-edge" };
}

std::optional<std::filesystem::path> parent_directory(std::filesystem::path const& path)
{
    if (path.empty() || !path.has_relative_path())
        return std::nullopt;
    return path.parent_path();
}

std::optional<std::string> accepted_project_url(std::string_view raw, std::string_view host)
{
    std::string_view url = core::trim(raw);
    while (url.ends_with('/'))
        url.remove_suffix(1);
    if (url.empty())
        return std::nullopt;
    std::string const prefix = "https://" + std::string(host) + "/g/g-p-";
    if (!url.starts_with(prefix) || !url.ends_with("/project"))
        return std::nullopt;
    return std::string(url);
}

std::optional<ChatGptSite> chat_site_from_home_url(std::string_view address)
{
    constexpr std::string_view https = "https://";
    constexpr std::string_view http = "http://";
    bool const secure = address.starts_with(https);
    if (!secure && !address.starts_with(http))
        return std::nullopt;
    auto const rest = address.substr(secure ? https.size() : http.size());
    auto const slash = rest.find('/');
    auto const authority = rest.substr(0, slash);
    if (slash != std::string_view::npos && rest.substr(slash) != "/")
        return std::nullopt;
    auto const colon = authority.rfind(':');
    auto const host = authority.substr(0, colon);
    if (host.empty() || authority.find_first_of("@?#[] ") != std::string_view::npos)
        return std::nullopt;
    if (colon != std::string_view::npos && !core::parse_unsigned_decimal(authority.substr(colon + 1), UINT16_MAX))
        return std::nullopt;
    if (!secure && host != "127.0.0.1" && host != "localhost")
        return std::nullopt;
    return ChatGptSite {
        .host = std::string(authority),
        .home_url = std::string(secure ? https : http) + std::string(authority) + "/",
    };
}

std::uint16_t configured_debug_port(platform::EnvironmentLookup const& environment)
{
    auto const port = parse_number(environment("ZORVANE_CHATGPT_DEBUG_PORT"), UINT16_MAX);
    if (!port || *port == 0)
        return kDefaultChatGptDebugPort;
    return static_cast<std::uint16_t>(*port);
}

ChatGptBridgeConfig ChatGptBridgeConfig::from_environment(std::filesystem::path profile_dir,
    std::optional<std::filesystem::path> managed_browser, bool debug, platform::EnvironmentLookup const& environment)
{
    ChatGptBridgeConfig config;
    if (auto const seconds = parse_number(environment("ZORVANE_CHATGPT_TIMEOUT_SECONDS"), UINT64_MAX))
        config.timeout = std::chrono::seconds(std::clamp<std::uint64_t>(*seconds, 5, 120));
    config.debug_port = configured_debug_port(environment);
    if (auto const home = environment("ZORVANE_CHATGPT_SITE_URL"))
        config.site = chat_site_from_home_url(*home).value_or(config.site);
    if (auto const raw = project_url_source(profile_dir, environment))
        config.project_url = accepted_project_url(*raw, config.site.host);
    if (auto const turns = parse_number(environment("ZORVANE_CHATGPT_CONVERSATION_MAX_TURNS"), UINT32_MAX))
        config.max_conversation_turns = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(*turns, 1, 100));
    if (auto const minutes = parse_number(environment("ZORVANE_CHATGPT_CONVERSATION_TTL_MINUTES"), UINT64_MAX))
        config.conversation_ttl = std::chrono::minutes(std::clamp<std::uint64_t>(*minutes, 5, 240));
    if (auto const browser = environment("ZORVANE_BROWSER_PATH"))
        config.browser_override = std::filesystem::path(*browser);
    config.profile_dir = std::move(profile_dir);
    config.managed_browser = std::move(managed_browser);
    config.debug = debug;
    return config;
}

}

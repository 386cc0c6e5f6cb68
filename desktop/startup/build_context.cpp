/*
 * Assembles the fixed description the shell starts with. The version and development address are
 * kept as text and parsed by the small strict parsers here; the parsed address then feeds both the
 * configuration and the content-security policy. The window labels tie the window settings to the
 * command grants. An unparsable constant ends the build with an exception, so no partly filled
 * context is returned.
 */
#include "desktop/startup/build_context.h"

#include "desktop/commands/invoke_handler.h"
#include "desktop/overlay/overlay_decision.h"
#include "desktop/overlay/overlay_window.h"

#include <charconv>
#include <fmt/format.h>
#include <stdexcept>

namespace desktop {

namespace {

// Used as text for the configuration and parsed for the package description, so one edit changes
// both.
constexpr std::string_view kVersion = "0.1.0";
constexpr std::string_view kDevelopmentUrl = "http://127.0.0.1:1420/";
constexpr std::string_view kIpcOrigin = "http://ipc.localhost";

std::optional<std::uint64_t> parse_number(std::string_view text)
{
    std::uint64_t value = 0;
    auto const* end = text.data() + text.size();
    auto [rest, error] = std::from_chars(text.data(), end, value);
    // The whole text must be used up: "12a" stops at the "a" and is refused, as are a sign, an
    // empty text and a number too large for 64 bits.
    if (text.empty() || error != std::errc {} || rest != end)
        return std::nullopt;
    return value;
}

// The main window starts visible with focus; the overlay starts hidden and unfocused, so starting
// the program shows only the main one.
std::vector<platform::WindowSettings> window_settings()
{
    return {
        {
            .label = kMainWindowLabel,
            .page = "index.html",
            .title = "Zorvane｜本地语音工作台",
            .size = { 1120, 900 },
            .min_size = platform::LogicalSize { 680, 680 },
            .resizable = true,
            .decorations = true,
            .transparent = false,
            .shadow = true,
            .always_on_top = false,
            .skip_taskbar = false,
            .visible = true,
            .focus = true,
        },
        {
            .label = kOverlayWindowLabel,
            .page = "index.html",
            .title = "Zorvane 录音状态",
            .size = { kOverlayWidth, kOverlayCardHeight },
            .min_size = std::nullopt,
            .resizable = false,
            .decorations = false,
            .transparent = true,
            .shadow = false,
            .always_on_top = true,
            .skip_taskbar = true,
            .visible = false,
            .focus = false,
        },
    };
}

}

std::optional<SemanticVersion> SemanticVersion::parse(std::string_view text)
{
    auto const first = text.find('.');
    // A missing first dot is passed on as npos; searching from npos + 1 would wrap round to the
    // start of the text.
    auto const second = first == std::string_view::npos ? first : text.find('.', first + 1);
    if (second == std::string_view::npos)
        return std::nullopt;
    auto major = parse_number(text.substr(0, first));
    auto minor = parse_number(text.substr(first + 1, second - first - 1));
    auto patch = parse_number(text.substr(second + 1));
    if (!major || !minor || !patch)
        return std::nullopt;
    return SemanticVersion { *major, *minor, *patch };
}

std::optional<DevelopmentUrl> DevelopmentUrl::parse(std::string_view text)
{
    auto const scheme_end = text.find("://");
    if (scheme_end == std::string_view::npos || scheme_end == 0)
        return std::nullopt;
    auto const rest = text.substr(scheme_end + 3);
    auto const path_start = rest.find('/');
    auto const authority = rest.substr(0, path_start);
    // The last colon separates the port, so a host that contains colons itself keeps them.
    auto const colon = authority.rfind(':');
    if (colon == std::string_view::npos || colon == 0)
        return std::nullopt;
    auto port = parse_number(authority.substr(colon + 1));
    // Checked before the cast to 16 bits below, which would turn 65536 into 0.
    if (!port || *port > 65535)
        return std::nullopt;
    return DevelopmentUrl {
        .scheme = std::string(text.substr(0, scheme_end)),
        .host = std::string(authority.substr(0, colon)),
        .port = static_cast<std::uint16_t>(*port),
        .path = path_start == std::string_view::npos ? "/" : std::string(rest.substr(path_start)),
    };
}

// The path is left out, as an origin consists of scheme, host and port only.
std::string DevelopmentUrl::origin() const
{
    return fmt::format("{}://{}:{}", scheme, host, port);
}

std::string content_security_policy(DevelopmentUrl const& development_url)
{
    // Host and port without the scheme, because the policy names the same server twice, once under
    // http and once under ws.
    auto const server = fmt::format("{}:{}", development_url.host, development_url.port);
    return fmt::format("default-src 'self'; "
                       "connect-src ipc: {} http://{} ws://{}; "
                       "style-src 'self' 'unsafe-inline'; "
                       "img-src 'self' data:; "
                       "font-src 'self'; "
                       "script-src 'self'; "
                       "object-src 'none'; "
                       "base-uri 'self'; "
                       "frame-ancestors 'none'",
        kIpcOrigin, server, server);
}

// Keeps the `assets` pointer as given, without copying the table or checking for null, so the
// table must outlive the context's use of it.
ApplicationContext build_context(platform::AssetTable const* assets)
{
    // Fixed inputs: a failure here is a defect of this build, reported by
    // the caller as a failed context.
    auto version = SemanticVersion::parse(kVersion);
    auto development_url = DevelopmentUrl::parse(kDevelopmentUrl);
    if (!version || !development_url)
        throw std::logic_error("the built-in version or development address does not parse");

    // Command access is built from these labels, not from `window_settings`; a window added there
    // must be added here too if its pages are to call commands.
    constexpr std::array<std::string_view, 2> windows { kMainWindowLabel, kOverlayWindowLabel };
    auto const& icon = default_window_icon();

    ApplicationContext context {
        .config = {
            .product_name = "Zorvane",
            .main_binary_name = "Zorvane",
            .version = std::string(kVersion),
            .identifier = "app.zorvane.desktop",
            .windows = window_settings(),
            .content_security_policy = content_security_policy(*development_url),
            .macos_private_api = true,
            .development_url = *development_url,
            .frontend_dist = "../dist",
            .bundle_icons = { "icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico" },
        },
        .package = {
            .name = "Zorvane",
            .version = *version,
            .authors = "Zorvane",
            .description = "Zorvane local voice workbench",
            .package_name = "zorvane-desktop",
        },
        .assets = assets,
        .default_icon = { .width = kDefaultIconSize, .height = kDefaultIconSize, .rgba = icon },
        .access = platform::CommandAccess::for_application(command_names(), windows),
    };
    return context;
}

}

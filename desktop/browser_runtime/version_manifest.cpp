#include "desktop/browser_runtime/version_manifest.h"

#include "core/json_reader.h"
#include "platform/http_url.h"

#include <algorithm>
#include <tuple>

template<>
struct core::json::Record<desktop::PlatformDownload> {
    using T = desktop::PlatformDownload;
    static constexpr std::string_view name = "PlatformDownload";
    static constexpr auto fields = std::tuple { field("platform", &T::platform), field("url", &T::url) };
};

template<>
struct core::json::Record<desktop::VersionDownloads> {
    using T = desktop::VersionDownloads;
    static constexpr std::string_view name = "VersionDownloads";
    static constexpr auto fields = std::tuple { field("chrome", &T::chrome) };
};

template<>
struct core::json::Record<desktop::VersionChannel> {
    using T = desktop::VersionChannel;
    static constexpr std::string_view name = "VersionChannel";
    static constexpr auto fields = std::tuple { field("version", &T::version), field("downloads", &T::downloads) };
};

template<>
struct core::json::Record<desktop::VersionChannels> {
    using T = desktop::VersionChannels;
    static constexpr std::string_view name = "VersionChannels";
    static constexpr auto fields = std::tuple { field("Stable", &T::Stable) };
};

template<>
struct core::json::Record<desktop::VersionManifest> {
    using T = desktop::VersionManifest;
    static constexpr std::string_view name = "VersionManifest";
    static constexpr auto fields = std::tuple { field("channels", &T::channels) };
};

namespace desktop {

Result<VersionManifest, core::Error> parse_version_manifest(std::string_view text)
{
    return core::json::from_text<VersionManifest>(text);
}

PlatformDownload const* find_platform_download(VersionManifest const& manifest, std::string_view platform_key)
{
    auto const& downloads = manifest.channels.Stable.downloads.chrome;
    auto const found = std::ranges::find(downloads, platform_key, &PlatformDownload::platform);
    return found == downloads.end() ? nullptr : &*found;
}

bool is_trusted_download_url(std::string_view url, std::string_view trusted_prefix)
{
    if (!url.starts_with(trusted_prefix))
        return false;
    // The text may still climb out of the prefix ("…/public/../other/x.zip",
    // "%2e%2e"), which the client or the server resolves before fetching:
    // what counts is where the address leads.
    auto const origin = platform::parse_url_origin(url);
    auto const trusted_origin = platform::parse_url_origin(trusted_prefix);
    if (!origin || !trusted_origin || origin->scheme != trusted_origin->scheme || origin->host != trusted_origin->host
        || platform::effective_port(*origin) != platform::effective_port(*trusted_origin))
        return false;
    auto const path = platform::normalised_url_path(url);
    auto const trusted_path = platform::normalised_url_path(trusted_prefix);
    return path && trusted_path && platform::is_path_within(*path, *trusted_path);
}

}

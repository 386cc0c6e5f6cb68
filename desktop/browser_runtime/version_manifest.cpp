#include "desktop/browser_runtime/version_manifest.h"

#include "core/json_reader.h"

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

core::ErrorOr<VersionManifest> parse_version_manifest(std::string_view text)
{
    return core::json::from_text<VersionManifest>(text);
}

PlatformDownload const* find_platform_download(VersionManifest const& manifest, std::string_view platform_key)
{
    auto const& downloads = manifest.channels.Stable.downloads.chrome;
    auto const found = std::ranges::find(downloads, platform_key, &PlatformDownload::platform);
    return found == downloads.end() ? nullptr : &*found;
}

namespace {

// Whether a "." or ".." segment comes in the path part of `rest`: the HTTP
// client resolves them before it sends the request.
bool has_dot_segment(std::string_view rest)
{
    rest = rest.substr(0, rest.find_first_of("?#"));
    while (true) {
        auto const slash = rest.find('/');
        auto const segment = rest.substr(0, slash);
        if (segment == "." || segment == "..")
            return true;
        if (slash == std::string_view::npos)
            return false;
        rest.remove_prefix(slash + 1);
    }
}

}

bool is_trusted_download_url(std::string_view url, std::string_view trusted_prefix)
{
    return url.starts_with(trusted_prefix) && !has_dot_segment(url.substr(trusted_prefix.size()));
}

}

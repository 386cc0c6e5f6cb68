// The official manifest of the current browser builds, as far as the
// runtime reads it: the stable channel's version and its per-platform
// archive addresses.
//
// Only the keys below are read; other keys are skipped. One of them
// missing or given twice, or holding a value of another JSON type, makes
// the document unreadable (the strict reader's own words). Pure; any
// thread.
#pragma once

#include "core/error.h"
#include "desktop/records/result.h"

#include <string>
#include <string_view>
#include <vector>

namespace desktop {

struct PlatformDownload {
    std::string platform;
    std::string url;
};

struct VersionDownloads {
    std::vector<PlatformDownload> chrome;
};

struct VersionChannel {
    std::string version;
    VersionDownloads downloads;
};

struct VersionChannels {
    VersionChannel Stable;
};

struct VersionManifest {
    VersionChannels channels;
};

Result<VersionManifest, core::Error> parse_version_manifest(std::string_view text);

// The first stable download whose platform is exactly `platform_key`.
PlatformDownload const* find_platform_download(VersionManifest const& manifest, std::string_view platform_key);

// The address begins with the prefix, byte for byte, and leads below it:
// same scheme, host and port, and a path that, once a server has resolved
// it (dot segments, percent-encoded dots and separators), lies within the
// prefix's path by whole segments.
bool is_trusted_download_url(std::string_view url, std::string_view trusted_prefix);

}

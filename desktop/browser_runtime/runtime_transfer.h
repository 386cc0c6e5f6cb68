// The two transfers of a browser-runtime download: the version manifest,
// read whole (at most 4 MiB), and the archive, streamed to a file.
//
// Both go over https with the endpoints' time-outs and certificate
// authorities; redirects are followed to https addresses only, and TLS
// peers are always verified. Every failure is the user-facing text of its
// step. The archive's size is limited before it is written: a declared
// length above the limit fails before the file is created, a received
// count above it before the chunk that crosses it is written. Progress is
// reported for the first chunk and then at most every 140 ms, with the
// average speed since the file was created.
//
// Blocking, on the caller's thread; `cancel` stops a transfer at its next
// check (the answer then is a cancellation failure, which means nothing).
#pragma once

#include "desktop/browser_runtime/browser_runtime_config.h"
#include "desktop/browser_runtime/version_manifest.h"
#include "desktop/records/result.h"
#include "platform/http_client.h"

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>

namespace desktop {

inline constexpr std::chrono::milliseconds kProgressInterval { 140 };

struct ArchiveProgress {
    std::function<void(std::uint64_t length)> length_known;
    std::function<void(std::uint64_t received, double seconds)> progress;
};

Result<VersionManifest> fetch_version_manifest(platform::HttpClient& client, BrowserRuntimeEndpoints const& endpoints, std::stop_token cancel);

// The bytes received into `file` (created or truncated, flushed to the
// disk at the end).
Result<std::uint64_t> download_archive(platform::HttpClient& client, std::string const& url, std::filesystem::path const& file,
    BrowserRuntimeEndpoints const& endpoints, std::stop_token cancel, ArchiveProgress const& progress);

}

// BrowserRuntimeConfig: what the browser runtime downloads, from where, and
// what it trusts.
//
// The package is this platform's build of the browser: the key of its
// entry in the official stable manifest ("linux64") and its executable
// below the unpacked archive ("chrome-linux64/chrome"); it exists on x86-64
// Linux only. The endpoints default to the official manifest and download
// storage; the environment can point them (and the certificate authorities
// trusted for them) elsewhere, as the tests do with a loopback server:
//   ZORVANE_BROWSER_RUNTIME_MANIFEST_URL    the manifest's address
//   ZORVANE_BROWSER_RUNTIME_DOWNLOAD_PREFIX the trusted download prefix
//   ZORVANE_BROWSER_RUNTIME_CA_FILE         a PEM file of authorities
// The address of the vendor's download page for a system browser belongs
// here too. A plain value; any thread.
#pragma once

#include "platform/app_paths.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace desktop {

inline constexpr char const* kOfficialManifestUrl = "https://googlechromelabs.github.io/chrome-for-testing/last-known-good-versions-with-downloads.json";
inline constexpr char const* kOfficialDownloadPrefix = "https://storage.googleapis.com/chrome-for-testing-public/";
inline constexpr char const* kSystemChromeDownloadUrl = "https://www.google.com/chrome/";

struct BrowserPackage {
    bool supported { true };
    std::string platform_key;
    // Relative to the unpacked archive and to "current".
    std::filesystem::path executable;

    // This build's package.
    static BrowserPackage this_platform();
};

struct BrowserRuntimeEndpoints {
    std::string manifest_url { kOfficialManifestUrl };
    std::string trusted_prefix { kOfficialDownloadPrefix };
    // None: the system's trust store.
    std::optional<std::filesystem::path> ca_file;
    std::chrono::milliseconds connect_timeout { std::chrono::seconds(15) };
    // From sending a request to the end of its body.
    std::chrono::milliseconds request_timeout { std::chrono::seconds(900) };

    static BrowserRuntimeEndpoints from_environment(platform::EnvironmentLookup const& environment);
};

struct BrowserRuntimeConfig {
    BrowserPackage package { BrowserPackage::this_platform() };
    BrowserRuntimeEndpoints endpoints;
};

}

// Where the installed browser runtime keeps its executable on this
// platform: "current/chrome-linux64/chrome" below the runtime root, the
// package "linux64" of the official stable manifest.
//
// The start-up hands this path to the ChatGPT bridge as its managed
// browser, and the runtime checks an installation against it. Pure
// functions; any thread.
#pragma once

#include <filesystem>

namespace desktop {

inline constexpr char const* kBrowserPlatformKey = "linux64";
// Relative to the unpacked archive and to "current".
inline constexpr char const* kBrowserExecutablePath = "chrome-linux64/chrome";
inline constexpr char const* kCurrentRuntimeDirectory = "current";

std::filesystem::path managed_browser_executable(std::filesystem::path const& runtime_root);
// The same for another package's executable.
std::filesystem::path managed_browser_executable(std::filesystem::path const& runtime_root, std::filesystem::path const& executable);

}

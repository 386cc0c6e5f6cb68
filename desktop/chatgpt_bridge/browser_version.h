// The browser's major version, read from `<browser> --version`, and the
// user agent a headless browser is given so that it reads as an ordinary
// desktop Chrome of that version.
//
// The run is bounded: a browser that neither answers nor exits within the
// limit is killed with its process group. It runs on the caller's thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace desktop {

// The first word (split at white space) that contains a "." and whose
// part before the first "." is an unsigned 32-bit number of at least 100.
std::optional<std::uint32_t> browser_major_version(std::string_view version_output);

std::string headless_user_agent(std::uint32_t major_version);

// Standard output and standard error of `<executable> --version`, joined,
// when it exited with status 0 within `limit`.
std::optional<std::string> browser_version_output(std::filesystem::path const& executable, std::chrono::milliseconds limit);

// The user agent for the browser's version; none when the run failed, was
// cut off or named no usable version.
std::optional<std::string> browser_user_agent(std::filesystem::path const& executable, std::chrono::milliseconds limit);

}

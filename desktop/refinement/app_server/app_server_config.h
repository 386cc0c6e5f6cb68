// CodexAppServerConfig: how the app-server refiner starts the Codex
// command-line tool and how long one refinement may take.
//
// Built once at start-up from the environment and held by the refiner; a
// plain value, read by any thread. `executable_available` answers whether a
// program as configured can be found, without running it.
#pragma once

#include "platform/app_paths.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace desktop {

inline constexpr char const* kBundledCodexProgram = "/Applications/ChatGPT.app/Contents/Resources/codex";
inline constexpr std::chrono::seconds kDefaultRefinerTimeout { 20 };
inline constexpr std::chrono::seconds kMinRefinerTimeout { 5 };
inline constexpr std::chrono::seconds kMaxRefinerTimeout { 120 };

struct CodexAppServerConfig {
    std::string program { "codex" };
    std::vector<std::string> args { "app-server", "--listen", "stdio://" };
    // The child's working directory (the "refiner-sandbox" directory).
    std::filesystem::path cwd;
    // The deadline of one whole refinement.
    std::chrono::seconds timeout { kDefaultRefinerTimeout };

    // `ZORVANE_CODEX_PATH` taken unchanged when set, else the copy in the
    // ChatGPT application bundle when that file exists, else "codex";
    // `ZORVANE_REFINER_TIMEOUT_SECONDS` through `refiner_timeout`. Never
    // fails.
    static CodexAppServerConfig from_environment(platform::EnvironmentLookup const& environment, std::filesystem::path cwd);
};

// An unsigned decimal number of seconds (one leading "+" allowed, nothing
// else around it) clamped to 5..120; none, or anything unparsable or too
// large for 64 bits, is the default of 20.
std::chrono::seconds refiner_timeout(std::optional<std::string_view> text);

// A path (absolute, or relative with two or more components) names an
// existing regular file, links followed; a single name is a regular file in
// one of the directories of `search_path` (split at ":", an empty entry
// being the current directory), and nothing without a search path. The
// execute permission is not checked.
bool executable_available(std::string_view program, std::optional<std::string_view> search_path);

}

// AppPaths: the directories the application keeps its files in.
//
// Resolved once from the environment when the shell starts, then read-only:
// any thread may read them. Application data is $XDG_DATA_HOME/zorvane
// (default ~/.local/share/zorvane); the cache is $XDG_CACHE_HOME (default
// ~/.cache), the directory the application's own cache folders go under;
// resources sit beside the executable; the temporary directory is $TMPDIR
// or /tmp. An XDG variable that is empty or not an absolute path is ignored,
// as the XDG base-directory rules say. Nothing is created here.
#pragma once

#include "core/error.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

using core::Error;
using core::ErrorOr;

using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The variables of this process (getenv), as they are.
EnvironmentLookup process_environment();

struct AppPathsSources {
    EnvironmentLookup environment;
    // The home directory when $HOME is unset (the password database).
    std::function<std::optional<std::string>()> fallback_home;
    // The running executable (/proc/self/exe).
    std::function<ErrorOr<std::filesystem::path>()> executable;
};

class AppPaths {
public:
    AppPaths(ErrorOr<std::filesystem::path> app_data_dir, ErrorOr<std::filesystem::path> cache_dir,
        ErrorOr<std::filesystem::path> resource_dir, std::filesystem::path temp_dir);

    static AppPaths resolve(AppPathsSources const& sources);
    // From the process environment, the password database and /proc.
    static AppPaths from_process();

    ErrorOr<std::filesystem::path> const& app_data_dir() const { return m_app_data_dir; }
    ErrorOr<std::filesystem::path> const& cache_dir() const { return m_cache_dir; }
    ErrorOr<std::filesystem::path> const& resource_dir() const { return m_resource_dir; }
    std::filesystem::path const& temp_dir() const { return m_temp_dir; }

private:
    ErrorOr<std::filesystem::path> m_app_data_dir;
    ErrorOr<std::filesystem::path> m_cache_dir;
    ErrorOr<std::filesystem::path> m_resource_dir;
    std::filesystem::path m_temp_dir;
};

}

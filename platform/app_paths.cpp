/*
 * Works out four directories from lookups passed in as functions, so the rules in resolve do not
 * depend on the real process; from_process supplies the getenv, password database and /proc
 * versions. Each directory is resolved by itself: an unknown home leaves an error in the slots
 * that need it and does not stop the others. The temporary directory has a fixed default and so
 * carries no error.
 */
#include "platform/app_paths.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

constexpr char const* kAppDirectoryName = "zorvane";

std::optional<std::filesystem::path> absolute_variable(AppPathsSources const& sources, std::string_view name)
{
    auto value = sources.environment(name);
    // The empty test comes before the first character is read; unset, empty and relative values
    // are all treated as absent.
    if (!value || value->empty() || (*value)[0] != '/')
        return std::nullopt;
    return std::filesystem::path(*value);
}

ErrorOr<std::filesystem::path> home_directory(AppPathsSources const& sources)
{
    // A relative $HOME is passed over as well, and the fallback's answer must be absolute too.
    if (auto home = absolute_variable(sources, "HOME"))
        return *home;
    if (sources.fallback_home) {
        if (auto home = sources.fallback_home(); home && !home->empty() && (*home)[0] == '/')
            return std::filesystem::path(*home);
    }
    return std::unexpected(Error::message("the home directory is unknown ($HOME is not set)"));
}

ErrorOr<std::filesystem::path> xdg_directory(AppPathsSources const& sources, std::string_view variable, std::string_view fallback_under_home)
{
    if (auto directory = absolute_variable(sources, variable))
        return *directory;
    // With XDG_CACHE_HOME unset and HOME=/home/u this gives /home/u/.cache; the home is not
    // consulted when the variable is usable.
    auto home = TRY(home_directory(sources));
    return home / fallback_under_home;
}

}

AppPaths::AppPaths(ErrorOr<std::filesystem::path> app_data_dir, ErrorOr<std::filesystem::path> cache_dir,
    ErrorOr<std::filesystem::path> resource_dir, std::filesystem::path temp_dir)
    : m_app_data_dir(std::move(app_data_dir))
    , m_cache_dir(std::move(cache_dir))
    , m_resource_dir(std::move(resource_dir))
    , m_temp_dir(std::move(temp_dir))
{
}

AppPaths AppPaths::resolve(AppPathsSources const& sources)
{
    auto data_home = xdg_directory(sources, "XDG_DATA_HOME", ".local/share");
    ErrorOr<std::filesystem::path> app_data = data_home;
    if (app_data)
        *app_data /= kAppDirectoryName;
    auto cache = xdg_directory(sources, "XDG_CACHE_HOME", ".cache");

    ErrorOr<std::filesystem::path> resources = std::unexpected(Error::message("the executable's location is unknown"));
    if (sources.executable) {
        resources = sources.executable();
        if (resources)
            *resources = resources->parent_path();
    }

    std::filesystem::path temp = "/tmp";
    // Taken as it stands: unlike the XDG variables, a relative TMPDIR is accepted.
    if (auto value = sources.environment("TMPDIR"); value && !value->empty())
        temp = *value;

    return AppPaths(std::move(app_data), std::move(cache), std::move(resources), std::move(temp));
}

EnvironmentLookup process_environment()
{
    return [](std::string_view name) -> std::optional<std::string> {
        // getenv needs a terminated string, which a string_view does not promise.
        char const* value = std::getenv(std::string(name).c_str());
        if (value == nullptr)
            return std::nullopt;
        return std::string(value);
    };
}

AppPaths AppPaths::from_process()
{
    AppPathsSources sources {
        .environment = process_environment(),
        .fallback_home = []() -> std::optional<std::string> {
            // sysconf answers -1 when it has no suggestion, hence the fixed size.
            long const suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
            std::vector<char> buffer(suggested > 0 ? size_t(suggested) : 16384);
            passwd entry {};
            passwd* result = nullptr;
            // A user without an entry gives return value 0 and a null result, so both are tested.
            // pw_dir points into the buffer and is copied before the buffer goes.
            if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) != 0 || result == nullptr || result->pw_dir == nullptr)
                return std::nullopt;
            return std::string(result->pw_dir);
        },
        .executable = []() -> ErrorOr<std::filesystem::path> {
            std::error_code error;
            auto path = std::filesystem::read_symlink("/proc/self/exe", error);
            if (error)
                return std::unexpected(Error::from_syscall("readlink /proc/self/exe", error.value()));
            return path;
        },
    };
    return resolve(sources);
}

}

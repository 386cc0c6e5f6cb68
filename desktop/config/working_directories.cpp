/*
 * Names the refiners' three working directories, either under the application data or under the
 * temporary directory, and creates the sandbox. The recorded place decides how it is created:
 * plainly with its parents, or as one private directory whose owner and kind are checked. Building
 * the names touches no disk.
 */
#include "desktop/config/working_directories.h"

#include "core/sys.h"

#include <cerrno>
#include <fmt/format.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace desktop {

WorkingDirectories working_directories_in(std::filesystem::path const& app_data_dir)
{
    return {
        .refiner_sandbox = app_data_dir / "refiner-sandbox",
        .browser_profile = app_data_dir / "chatgpt-browser-profile",
        .browser_runtime_root = app_data_dir / "browser-runtime",
        .place = WorkingDirectoryPlace::AppData,
    };
}

WorkingDirectories working_directories_in_temporary(std::filesystem::path const& temp_dir, pid_t pid)
{
    // Process 4321 gets "zorvane-refiner-4321", so two running processes do not share a directory.
    return {
        .refiner_sandbox = temp_dir / fmt::format("zorvane-refiner-{}", pid),
        .browser_profile = temp_dir / fmt::format("zorvane-chatgpt-profile-{}", pid),
        .browser_runtime_root = temp_dir / fmt::format("zorvane-browser-runtime-{}", pid),
        .place = WorkingDirectoryPlace::Temporary,
    };
}

namespace {

// Another user could have made the name first in a shared directory.
Result<void, core::Error> create_private_directory(std::filesystem::path const& path)
{
    // EEXIST is let through: the name may be this user's own directory, which the checks below
    // decide.
    if (auto made = core::sys::mkdir(path.string(), 0700); !made && made.error().code() != EEXIST)
        return std::unexpected(made.error());
    // lstat looks at the name itself; stat would follow a link and report its target, so the link
    // test could never match.
    auto const info = TRY(core::sys::lstat(path.string()));
    if (S_ISLNK(info.st_mode))
        return std::unexpected(core::Error::message(fmt::format("{} is a symbolic link", path.string())));
    if (!S_ISDIR(info.st_mode))
        return std::unexpected(core::Error::message(fmt::format("{} is not a directory", path.string())));
    if (info.st_uid != ::geteuid())
        return std::unexpected(core::Error::message(fmt::format("{} belongs to another user", path.string())));
    return {};
}

}

Result<void, core::Error> create_refiner_sandbox(WorkingDirectories const& directories)
{
    if (directories.place == WorkingDirectoryPlace::Temporary)
        return create_private_directory(directories.refiner_sandbox);
    std::error_code error;
    std::filesystem::create_directories(directories.refiner_sandbox, error);
    // The error is tested, not the return value, which is also false when the directory already
    // exists.
    if (error)
        return std::unexpected(core::Error::from_syscall("mkdir", error.value()));
    return {};
}

}

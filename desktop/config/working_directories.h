// The working directories of the refiners: the app-server's sandbox, the
// browser profile and the browser-runtime root.
//
// They sit in the application-data directory; when there is none they move
// to the temporary directory under names carrying the process id. A
// directory made there is private to this user (mode 0700) and refused
// when something else already holds the name: a symbolic link, or a
// directory of another user. Any thread.
#pragma once

#include "core/error.h"
#include "desktop/records/result.h"

#include <filesystem>
#include <sys/types.h>

namespace desktop {

enum class WorkingDirectoryPlace {
    AppData,
    Temporary,
};

struct WorkingDirectories {
    std::filesystem::path refiner_sandbox;
    std::filesystem::path browser_profile;
    std::filesystem::path browser_runtime_root;
    WorkingDirectoryPlace place { WorkingDirectoryPlace::AppData };
};

WorkingDirectories working_directories_in(std::filesystem::path const& app_data_dir);
WorkingDirectories working_directories_in_temporary(std::filesystem::path const& temp_dir, pid_t pid);

// Creates the sandbox with its parents (in the temporary directory: only
// the sandbox itself, private, with the checks above).
Result<void, core::Error> create_refiner_sandbox(WorkingDirectories const& directories);

}

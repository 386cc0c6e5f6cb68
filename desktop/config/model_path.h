// Where the recognition model lives: `ZORVANE_MODEL_PATH` as given, else
// "Zorvane/models/Qwen3-ASR-1.7B-8bit" under the user's cache directory,
// or under the temporary directory when there is no cache directory.
// Pure; any thread.
#pragma once

#include "desktop/config/launch_environment.h"
#include "platform/app_paths.h"

#include <filesystem>

namespace desktop {

inline constexpr char const* kModelDirectoryName = "Qwen3-ASR-1.7B-8bit";

std::filesystem::path model_path(LaunchEnvironment const& launch, platform::AppPaths const& paths);

}

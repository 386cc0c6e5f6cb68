#include "desktop/config/model_path.h"

namespace desktop {

std::filesystem::path model_path(LaunchEnvironment const& launch, platform::AppPaths const& paths)
{
    // Any value, the empty one included, is the user's choice and is not
    // second-guessed.
    if (auto chosen = launch.variable("ZORVANE_MODEL_PATH"))
        return std::filesystem::path(*chosen);
    auto const& cache = paths.cache_dir();
    std::filesystem::path const base = cache ? *cache : paths.temp_dir();
    return base / "Zorvane" / "models" / kModelDirectoryName;
}

}

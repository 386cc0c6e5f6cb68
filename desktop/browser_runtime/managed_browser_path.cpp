/*
 * Builds the executable's path by joining root, "current" and executable; `executable` must be
 * relative, since joining an absolute path discards the root.
 */
#include "desktop/browser_runtime/managed_browser_path.h"

namespace desktop {

std::filesystem::path managed_browser_executable(std::filesystem::path const& runtime_root)
{
    return managed_browser_executable(runtime_root, kBrowserExecutablePath);
}

std::filesystem::path managed_browser_executable(std::filesystem::path const& runtime_root, std::filesystem::path const& executable)
{
    return runtime_root / kCurrentRuntimeDirectory / executable;
}

}

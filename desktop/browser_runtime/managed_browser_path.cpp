#include "desktop/browser_runtime/managed_browser_path.h"

namespace desktop {

std::filesystem::path managed_browser_executable(std::filesystem::path const& runtime_root)
{
    return runtime_root / "current" / "chrome-linux64" / "chrome";
}

}

// A fake shell's directories inside one scratch root: the data, cache,
// resource and temporary directories the application asks the shell for.
#pragma once

#include "platform/app_paths.h"
#include "platform/fake/fake_shell.h"

#include <filesystem>

namespace test_support {

inline platform::AppPaths paths_in(std::filesystem::path const& root)
{
    return platform::AppPaths(root / "data" / "zorvane", root / "cache", root / "resources", root / "tmp");
}

// The options, with their directories inside `root` unless the test gave
// its own.
inline platform::FakeShellOptions with_paths(platform::FakeShellOptions options, std::filesystem::path const& root)
{
    if (!options.paths)
        options.paths = paths_in(root);
    return options;
}

}

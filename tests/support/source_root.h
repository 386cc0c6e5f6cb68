// Where the checkout is: ZORVANE_SOURCE_ROOT (set by CTest), else the
// checkout this file belongs to.
#pragma once

#include <cstdlib>
#include <filesystem>

namespace test_support {

inline std::filesystem::path source_root()
{
    char const* root = std::getenv("ZORVANE_SOURCE_ROOT");
    return root ? std::filesystem::path(root) : std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
}

}

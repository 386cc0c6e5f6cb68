// The checkout the tests belong to: ZORVANE_SOURCE_ROOT as CTest sets it,
// else the checkout this file sits in. Any thread.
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

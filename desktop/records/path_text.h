// A path as the status records and messages show it: its bytes, with what
// is not UTF-8 replaced by U+FFFD. Pure; any thread.
#pragma once

#include "core/utf8.h"

#include <filesystem>
#include <string>

namespace desktop {

inline std::string path_text(std::filesystem::path const& path)
{
    return core::replace_invalid_utf8(path.string());
}

}

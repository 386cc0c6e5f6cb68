// The whole content of a file, read through core::sys.
//
// Any thread may call these.
#pragma once

#include "core/error.h"

#include <string>

namespace core {

ErrorOr<std::string> read_file(std::string const& path);

// As `read_file`, refusing a file that is not UTF-8 with "stream did not
// contain valid UTF-8".
ErrorOr<std::string> read_text_file(std::string const& path);

}

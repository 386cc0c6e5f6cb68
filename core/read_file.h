// The whole content of a file, read through core::sys.
//
// Any thread may call these.
#pragma once

#include "core/error.h"

#include <cstddef>
#include <string>

namespace core {

ErrorOr<std::string> read_file(std::string const& path);

// As `read_file`, refusing a file that is not UTF-8 with "stream did not
// contain valid UTF-8".
ErrorOr<std::string> read_text_file(std::string const& path);

// As `read_text_file` for outside input: a file of more than `max_bytes`
// bytes fails with EFBIG. A regular file is refused by its size before a
// byte is read; anything else (a pipe, a device, a file still growing) is
// read until it passes the cap, so no more than the cap and one buffer is
// ever held.
ErrorOr<std::string> read_text_file(std::string const& path, std::size_t max_bytes);

}

// The SHA-256 of the first bytes of an open file, as lower-case hex.
//
// Reads with pread in blocks of 1 MiB, so the descriptor's position stays
// where it was and memory stays small whatever the file's size. Blocking;
// any thread.
#pragma once

#include "core/error.h"

#include <cstdint>
#include <string>

namespace platform {

// Fails when the file holds fewer than `length` bytes.
core::ErrorOr<std::string> sha256_of_file(int fd, std::uint64_t length);

}

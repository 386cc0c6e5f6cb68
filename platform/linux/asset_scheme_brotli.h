// Decompression of the embedded assets (brotli, RFC 7932).
//
// Pure function, any thread. `expected_size` is the size the table
// recorded; a stream that decodes to anything else is an error, so a
// corrupt table is caught instead of served.
#pragma once

#include "core/error.h"

#include <cstdint>
#include <span>
#include <string>

namespace platform {

using core::Error;
using core::ErrorOr;

ErrorOr<std::string> brotli_decompress(std::span<std::uint8_t const> compressed, std::size_t expected_size);

}

// Base64 in the standard alphabet with padding (RFC 4648, section 4).
//
// A pure function; any thread may call it.
#pragma once

#include <span>
#include <string>

namespace core {

std::string base64_encode(std::span<unsigned char const> bytes);

}

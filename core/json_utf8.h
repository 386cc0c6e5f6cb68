// The strict reader's refusal of bytes that are not UTF-8.
//
// Pure; any thread may call it.
#pragma once

#include "core/error.h"

#include <string_view>

namespace core::json {

// The wording of the layer that reads bytes as text, so it carries no
// position: the bytes are refused before any JSON rule applies.
inline constexpr std::string_view kInvalidUtf8Message = "stream did not contain valid UTF-8";

ErrorOr<void> check_utf8(std::string_view text);

}

// The answer of a command whose subsystem is not part of this build yet.
// The command is wired by name with its arguments decoded, so the page
// sees this text instead of an unknown-command error.
#pragma once

#include "desktop/records/command_result.h"

#include <expected>

namespace desktop {

inline constexpr char const* kNotImplementedText = "该功能尚未在此版本中实现。";

template<typename T>
CommandResult<T> not_implemented()
{
    return std::unexpected(kNotImplementedText);
}

}

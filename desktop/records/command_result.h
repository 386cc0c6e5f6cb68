// CommandResult: what a desktop operation answers, its value or a Chinese
// message for the user, passed to the page unchanged.
#pragma once

#include <expected>
#include <string>

namespace desktop {

template<typename T>
using CommandResult = std::expected<T, std::string>;

}

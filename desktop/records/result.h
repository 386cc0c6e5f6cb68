// Result: what a desktop operation answers, its value or a message (in
// Chinese for the user, or passed on from the system or a peer) that
// callers hand on unchanged or behind a lead-in of their own.
#pragma once

#include <expected>
#include <string>

namespace desktop {

template<typename T>
using Result = std::expected<T, std::string>;

}

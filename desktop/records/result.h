// Result: what a desktop operation answers, its value or a message (in
// Chinese for the user, or passed on from the system or a peer) that
// callers hand on unchanged or behind a lead-in of their own.
#pragma once

#include <expected>
#include <string>

namespace desktop {

template<typename T, typename E = std::string>
using Result = std::expected<T, E>;

}

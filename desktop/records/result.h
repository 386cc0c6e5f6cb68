// Result: what a desktop operation answers, its value or why it has none.
//
// The error is a message by default (in Chinese for the user, or passed on
// from the system or a peer) that callers hand on unchanged or behind a
// lead-in of their own. An operation whose callers tell its errors apart
// names their type instead: `Result<T, core::Error>` for what core and
// platform answer, `Result<T, RefinerError>`, `Result<T, AudioError>`.
#pragma once

#include <expected>
#include <string>

namespace desktop {

template<typename T, typename E = std::string>
using Result = std::expected<T, E>;

}

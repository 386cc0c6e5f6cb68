// What the ChatGPT bridge's operations answer, and the cancellation and
// deadline every blocking step of theirs takes.
//
// A failure is a plain text, in Chinese for the user or passed on from the
// system or the protocol; callers hand it on unchanged or behind a lead-in
// of their own. A cancel query is asked on the thread of the operation; an
// empty one never cancels.
#pragma once

#include "core/child_process_io.h"
#include "desktop/records/result.h"

#include <expected>
#include <functional>
#include <string>

namespace desktop {

using core::Deadline;
using CancelQuery = std::function<bool()>;

inline constexpr char const* kChatGptCancelledText = "已取消本次 ChatGPT 整理。";

// Fails with "已取消本次 ChatGPT 整理。" when the query is given and
// answers true.
inline Result<void> ensure_not_cancelled(CancelQuery const& cancelled)
{
    if (cancelled && cancelled())
        return std::unexpected(std::string(kChatGptCancelledText));
    return {};
}

}

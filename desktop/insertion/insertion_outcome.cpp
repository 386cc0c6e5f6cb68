/*
 * Turns the result of a paste attempt into an outcome; a paste that did not happen maps to
 * CopiedOnly, not to Failed.
 */
#include "desktop/insertion/insertion_outcome.h"

#include <fmt/format.h>

namespace desktop {

InsertionOutcome map_insertion_outcome(Pasted pasted, std::optional<std::string> const& error)
{
    if (pasted == Pasted::Yes)
        return { .state = InsertionState::Pasted, .message = kPastedMessage };
    return {
        .state = InsertionState::CopiedOnly,
        .message = fmt::format("已复制到剪贴板，但自动粘贴不可用{}。", fmt::format("（{}）", error.value_or(""))),
    };
}

}

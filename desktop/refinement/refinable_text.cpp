/*
 * Rejects text that cannot be refined, testing for blankness before length.
 */
#include "desktop/refinement/refinable_text.h"

#include "core/text.h"

#include <fmt/format.h>

namespace desktop {

Result<void, RefinerError> check_refinable_text(std::string_view text)
{
    if (core::trim(text).empty())
        return std::unexpected(RefinerError::invalid_text("不能整理空白识别结果。"));
    // Counts the untrimmed text, so outer white space uses up the limit; 24000 passes, 24001
    // fails.
    if (core::scalar_count(text) > kMaxRefinementCharacters)
        return std::unexpected(RefinerError::invalid_text(fmt::format("文本超过 {} 字的单次整理上限", kMaxRefinementCharacters)));
    return {};
}

}

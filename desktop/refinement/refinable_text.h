// The checks every semantic refiner makes of its input before it takes its
// lock or starts anything: the text must hold more than white space and at
// most 24000 characters (Unicode scalar values). Pure; any thread.
#pragma once

#include "desktop/records/result.h"
#include "desktop/refinement/refiner_error.h"

#include <cstddef>
#include <expected>
#include <string_view>

namespace desktop {

inline constexpr std::size_t kMaxRefinementCharacters = 24000;

// `InvalidText` with "不能整理空白识别结果。" or "文本超过 24000 字的单次整理上限".
Result<void, RefinerError> check_refinable_text(std::string_view text);

}

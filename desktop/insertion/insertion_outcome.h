// The outcomes of an insertion attempt and their sentences.
//
// Pure; any thread.
#pragma once

#include "desktop/insertion/insertion_record.h"

#include <optional>
#include <string>

namespace desktop {

inline constexpr char const* kBlankTextMessage = "识别结果为空，没有写入剪贴板。";
inline constexpr char const* kClipboardFailedMessage = "识别完成，但无法写入系统剪贴板。";
inline constexpr char const* kCopiedOnlyMessage = "已复制到剪贴板；手动识别不会自动粘贴。";
inline constexpr char const* kCopiedNeedsPermissionMessage = "已复制到剪贴板；系统未授予辅助功能权限，因此没有自动粘贴。";
inline constexpr char const* kPastedMessage = "已复制，并粘贴到刚才保持焦点的应用。";

enum class Pasted {
    No,
    Yes,
};

// Pasted, or copied only with the reason the paste did not happen in
// full-width parentheses.
InsertionOutcome map_insertion_outcome(Pasted pasted, std::optional<std::string> const& error);

}

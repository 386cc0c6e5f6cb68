// install_staged_model: moves a checked staging directory into place as the
// model directory. The model directory is never replaced, emptied or
// deleted: the move is a rename that refuses an existing target
// (RENAME_NOREPLACE), so a directory that appears meanwhile stays as it is.
// What is at the model path is looked at without following a link there,
// so a link that leads nowhere or in a loop counts as present. Any thread.
#pragma once

#include "desktop/records/result.h"

#include <expected>
#include <filesystem>
#include <string>

namespace desktop {

inline constexpr char const* kIncompleteModelDirectoryText = "模型目录已经存在但文件不完整。请先移走该目录后重试。";
inline constexpr char const* kBrokenModelLinkText = "模型目录是无法打开的符号链接。请先移走该链接后重试。";

// Nothing at the model path, not even a link: success. Otherwise the
// sentence for what is there: kBrokenModelLinkText for a link that leads
// nowhere or in a loop, else kIncompleteModelDirectoryText.
Result<void> refuse_present_model_entry(std::filesystem::path const& model_dir);

// No model directory: the staging directory is renamed to it. A model
// directory that passes validation: success, the staging directory stays.
// Anything else at the model path: refuse_present_model_entry's sentence.
Result<void> install_staged_model(std::filesystem::path const& staging, std::filesystem::path const& model_dir);

}

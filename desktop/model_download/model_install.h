// install_staged_model: moves a checked staging directory into place as the
// model directory. The model directory is never replaced, emptied or
// deleted: the move is a rename that refuses an existing target
// (RENAME_NOREPLACE), so a directory that appears meanwhile stays as it is.
// Any thread.
#pragma once

#include "desktop/records/result.h"

#include <expected>
#include <filesystem>
#include <string>

namespace desktop {

inline constexpr char const* kIncompleteModelDirectoryText = "模型目录已经存在但文件不完整。请先移走该目录后重试。";

// No model directory: the staging directory is renamed to it. A model
// directory that passes validation: success, the staging directory stays.
// Any other model directory: kIncompleteModelDirectoryText.
Result<void> install_staged_model(std::filesystem::path const& staging, std::filesystem::path const& model_dir);

}

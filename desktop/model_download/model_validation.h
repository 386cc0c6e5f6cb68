// Checks of a model directory, in a fixed order; the first failure is the
// answer, as the user-facing text. Only the two small JSON files are read,
// and the weights only by their size, so a directory with gigabytes of
// weights is checked in well under a millisecond's worth of I/O.
// Any thread.
#pragma once

#include "core/json_value.h"
#include "desktop/records/result.h"

#include <expected>
#include <filesystem>
#include <string>

namespace desktop {

// 1. the directory exists; 2. each of the six files is a regular file
// (links followed); 3. the weights' metadata can be read; 4. the weights
// hold at least 2,000,000,000 bytes; 5.-6. both JSON files read and parse;
// 7. "model_type" is "qwen3_asr", "bits" the integer 8 and "group_size"
// the integer 64.
Result<void> validate_model_directory(std::filesystem::path const& directory);

// The file read whole and parsed as JSON (a repeated key keeps its last
// value). "无法读取 {path}：{error}" or "{path} 不是有效的模型配置：{error}".
Result<core::json::JsonValue> read_json(std::filesystem::path const& path);

}

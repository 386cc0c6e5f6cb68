/*
 * Decides whether a directory holds a usable model, going from metadata checks to reading JSON.
 * validate_model_directory looks at the directory and its files, then parses the two configuration
 * files through read_json and hands both values to is_compatible. A failed step returns its
 * message at once, so later steps build on the earlier ones.
 */
#include "desktop/model_download/model_validation.h"

#include "core/json_reader.h"
#include "core/sys.h"
#include "core/utf8.h"
#include "desktop/model_download/model_files.h"
#include "desktop/records/path_text.h"
#include "desktop/records/result.h"

#include <fcntl.h>
#include <fmt/format.h>

namespace desktop {

namespace {

// Reads until a read gives 0 bytes, the end of the file, so the size need not be known beforehand.
// An error on the way goes to the caller and the text gathered so far is dropped.
Result<std::string, core::Error> read_whole_file(std::string const& path)
{
    auto fd = TRY(core::sys::open(path, O_RDONLY | O_CLOEXEC));
    std::string content;
    char buffer[16 * 1024];
    for (;;) {
        auto count = TRY(core::sys::read(fd.get(), buffer));
        if (count == 0)
            return content;
        // A read may fill only part of the buffer, so just the bytes it counted are appended.
        content.append(buffer, count);
    }
}

bool is_integer_equal_to(core::json::JsonValue const* value, std::uint64_t expected)
{
    // A missing key arrives as null and counts as unequal; the integer test precedes the
    // conversion, so the text "8" does not pass for 8.
    return value != nullptr && value->is_integer() && value->as_u64() == expected;
}

bool is_compatible(core::json::JsonValue const& config, core::json::JsonValue const& quantization)
{
    auto const* model_type = config.find("model_type");
    if (model_type == nullptr || model_type->as_string() == nullptr || *model_type->as_string() != "qwen3_asr")
        return false;
    return is_integer_equal_to(quantization.find("bits"), 8) && is_integer_equal_to(quantization.find("group_size"), 64);
}

}

Result<core::json::JsonValue> read_json(std::filesystem::path const& path)
{
    auto content = read_whole_file(path.string());
    if (!content)
        return std::unexpected(fmt::format("无法读取 {}：{}", path_text(path), core::sys::os_error_text(content.error())));
    auto value = core::json::parse_generic(*content);
    if (!value)
        return std::unexpected(fmt::format("{} 不是有效的模型配置：{}", path_text(path), value.error().text()));
    return std::move(*value);
}

Result<void> validate_model_directory(std::filesystem::path const& directory)
{
    auto const dir = core::sys::stat(directory.string());
    if (!dir || !S_ISDIR(dir->st_mode))
        return std::unexpected("没有找到模型目录。");
    for (auto name : kModelFiles) {
        auto const file = core::sys::stat((directory / name).string());
        if (!file || !S_ISREG(file->st_mode))
            return std::unexpected(fmt::format("模型文件不完整：缺少 {}。", name));
    }
    // The loop above keeps no results, so the weights are looked up again; the file can vanish in
    // between, hence a separate message.
    auto const weights = core::sys::stat((directory / kWeightsFile).string());
    if (!weights)
        return std::unexpected(fmt::format("无法检查模型权重：{}", core::sys::os_error_text(weights.error())));
    if (static_cast<std::uint64_t>(weights->st_size) < kMinimumWeightsBytes)
        return std::unexpected("模型权重文件不完整。");
    auto const config = TRY(read_json(directory / kModelConfigFile));
    auto const quantization = TRY(read_json(directory / kQuantizationConfigFile));
    if (!is_compatible(config, quantization))
        return std::unexpected("模型版本与当前识别引擎不兼容。");
    return {};
}

}

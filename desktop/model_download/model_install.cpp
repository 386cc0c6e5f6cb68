/*
 * Puts a staged model at the model path, or says why that path cannot take it.
 * install_staged_model renames only when nothing is there; otherwise it accepts an existing model
 * that validates and leaves the wording for anything else to refuse_present_model_entry.
 */
#include "desktop/model_download/model_install.h"

#include "core/sys.h"
#include "desktop/model_download/model_validation.h"
#include "desktop/records/result.h"

#include <fmt/format.h>

namespace desktop {

namespace {

bool is_entry_present(std::filesystem::path const& path)
{
    return core::sys::lstat(path.string()).has_value();
}

}

Result<void> refuse_present_model_entry(std::filesystem::path const& model_dir)
{
    auto const entry = core::sys::lstat(model_dir.string());
    if (!entry)
        return {};
    // lstat sees the link itself while stat follows it, so only a link whose target cannot be
    // reached gets the link text.
    if (S_ISLNK(entry->st_mode) && !core::sys::stat(model_dir.string()))
        return std::unexpected(kBrokenModelLinkText);
    return std::unexpected(kIncompleteModelDirectoryText);
}

Result<void> install_staged_model(std::filesystem::path const& staging, std::filesystem::path const& model_dir)
{
    if (!is_entry_present(model_dir)) {
        if (auto renamed = core::sys::rename_noreplace(staging.string(), model_dir.string()); !renamed)
            return std::unexpected(fmt::format("模型已下载，但安装到本机目录失败：{}", core::sys::os_error_text(renamed.error())));
        return {};
    }
    if (validate_model_directory(model_dir))
        return {};
    return refuse_present_model_entry(model_dir);
}

}

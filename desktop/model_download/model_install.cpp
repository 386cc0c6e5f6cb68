#include "desktop/model_download/model_install.h"

#include "core/sys.h"
#include "desktop/model_download/model_validation.h"
#include "desktop/records/result.h"

#include <fmt/format.h>

namespace desktop {

Result<void> install_staged_model(std::filesystem::path const& staging, std::filesystem::path const& model_dir)
{
    if (!core::sys::stat(model_dir.string())) {
        if (auto renamed = core::sys::rename_noreplace(staging.string(), model_dir.string()); !renamed)
            return std::unexpected(fmt::format("模型已下载，但安装到本机目录失败：{}", core::sys::os_error_text(renamed.error())));
        return {};
    }
    if (validate_model_directory(model_dir))
        return {};
    return std::unexpected(kIncompleteModelDirectoryText);
}

}

#include "desktop/commands/model_commands.h"

#include "desktop/model_download/model_download_status.h"
#include "desktop/records/result.h"
#include "desktop/state/app_state.h"

namespace desktop {

Result<ModelDownloadStatus> get_model_status(AppState& state)
{
    auto status = state.model_download_manager.refresh();
    if (auto host = state.host.lock())
        (*host)->model_available = status.installed;
    return status;
}

Result<ModelDownloadStatus> start_model_download(platform::Shell& app, AppState& state)
{
    {
        auto host = state.host.lock();
        if (!host)
            return std::unexpected("无法开始模型下载。");
        if (is_busy((*host)->session_state()))
            return std::unexpected("当前正在录音或处理文字，请完成后再下载模型。");
    }
    // The Host lock is let go before the manager's own lock is taken.
    return state.model_download_manager.start(app);
}

Result<ModelDownloadStatus> cancel_model_download(platform::Shell& app, AppState& state)
{
    return state.model_download_manager.cancel(app);
}

}

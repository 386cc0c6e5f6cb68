#include "desktop/commands/model_commands.h"

#include "desktop/commands/command_views.h"
#include "desktop/model_download/model_download_status.h"
#include "desktop/records/result.h"
#include "desktop/state/host.h"
#include "desktop/state/host_access.h"

namespace desktop {

Result<ModelDownloadStatus> get_model_status(ModelCommandsView const& state)
{
    auto status = state.model_download_manager.refresh();
    // Not emitted: the page that asked has the answer, and the next status
    // of any change carries the flag to every window.
    (void)change_host_without_emitting(state.host, [&](Host& host) { host.model_available = status.installed; });
    return status;
}

Result<ModelDownloadStatus> start_model_download(platform::Shell& app, ModelCommandsView const& state)
{
    TRY(refuse_when_host_busy(state.host, "无法开始模型下载。", "当前正在录音或处理文字，请完成后再下载模型。"));
    // The Host lock is let go before the manager's own lock is taken.
    return state.model_download_manager.start(app);
}

Result<ModelDownloadStatus> cancel_model_download(platform::Shell& app, ModelCommandsView const& state)
{
    return state.model_download_manager.cancel(app);
}

}

#include "desktop/commands/model_commands.h"

#include "desktop/records/not_implemented.h"
#include "desktop/state/app_state.h"

namespace desktop {

CommandResult<ModelDownloadStatus> get_model_status(AppState& state)
{
    auto status = state.model_download_manager.refresh();
    if (auto host = state.host.lock())
        (*host)->model_available = status.installed;
    return status;
}

CommandResult<ModelDownloadStatus> start_model_download(platform::Shell&, AppState&)
{
    return not_implemented<ModelDownloadStatus>();
}

CommandResult<ModelDownloadStatus> cancel_model_download(platform::Shell&, AppState&)
{
    return not_implemented<ModelDownloadStatus>();
}

}

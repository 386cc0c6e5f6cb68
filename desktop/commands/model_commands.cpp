#include "desktop/commands/model_commands.h"

#include "desktop/records/not_implemented.h"

namespace desktop {

CommandResult<ModelDownloadStatus> get_model_status(AppState&)
{
    return not_implemented<ModelDownloadStatus>();
}

CommandResult<ModelDownloadStatus> start_model_download(platform::Shell&, AppState&)
{
    return not_implemented<ModelDownloadStatus>();
}

CommandResult<ModelDownloadStatus> cancel_model_download(platform::Shell&, AppState&)
{
    return not_implemented<ModelDownloadStatus>();
}

void start_automatic_model_load(platform::Shell&, AppState&)
{
}

}

// The model-download commands and the automatic model load at start.
//
// Sync commands run on the command thread; the automatic load is started
// from the setup hook on the main thread and must not wait there.
#pragma once

#include "desktop/model_download/model_download_manager.h"
#include "desktop/records/command_result.h"

namespace platform {
class Shell;
}

namespace desktop {

class AppState;

CommandResult<ModelDownloadStatus> get_model_status(AppState& state);
CommandResult<ModelDownloadStatus> start_model_download(platform::Shell& app, AppState& state);
CommandResult<ModelDownloadStatus> cancel_model_download(platform::Shell& app, AppState& state);

// Decides by itself whether to load; in this build there is no model to
// load, so it does nothing.
void start_automatic_model_load(platform::Shell& app, AppState& state);

}

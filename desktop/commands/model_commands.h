// The model-download commands. They run on the command lanes (the cancel,
// which takes no Host lock, on the hostless one) and never wait for the
// download, which runs on the shell's task runtime.
#pragma once

#include "desktop/commands/command_views.h"
#include "desktop/model_download/model_download_manager.h"
#include "desktop/model_download/model_download_status.h"
#include "desktop/records/result.h"

namespace platform {
class Shell;
}

namespace desktop {

// The manager's status after a fresh check of the model directory; the
// Host's `model_available` follows it (skipped when the Host lock is
// poisoned). No status event.
Result<ModelDownloadStatus> get_model_status(ModelCommandsView const& state);
Result<ModelDownloadStatus> start_model_download(platform::Shell& app, ModelCommandsView const& state);
Result<ModelDownloadStatus> cancel_model_download(platform::Shell& app, ModelCommandsView const& state);

}

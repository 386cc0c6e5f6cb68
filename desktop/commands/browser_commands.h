// The browser-runtime commands of the refinement tab. Sync commands; they
// run on the command thread.
#pragma once

#include "desktop/browser_runtime/browser_runtime_manager.h"
#include "desktop/records/command_result.h"

namespace platform {
class Shell;
}

namespace desktop {

class AppState;

CommandResult<BrowserRuntimeStatus> get_browser_runtime_status(AppState& state);
CommandResult<BrowserRuntimeStatus> start_browser_runtime_download(platform::Shell& app, AppState& state);
CommandResult<BrowserRuntimeStatus> cancel_browser_runtime_download(platform::Shell& app, AppState& state);
CommandResult<void> open_system_chrome_download();

}

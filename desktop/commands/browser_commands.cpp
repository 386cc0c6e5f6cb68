#include "desktop/commands/browser_commands.h"

#include "desktop/records/not_implemented.h"

namespace desktop {

CommandResult<BrowserRuntimeStatus> get_browser_runtime_status(AppState&)
{
    return not_implemented<BrowserRuntimeStatus>();
}

CommandResult<BrowserRuntimeStatus> start_browser_runtime_download(platform::Shell&, AppState&)
{
    return not_implemented<BrowserRuntimeStatus>();
}

CommandResult<BrowserRuntimeStatus> cancel_browser_runtime_download(platform::Shell&, AppState&)
{
    return not_implemented<BrowserRuntimeStatus>();
}

CommandResult<void> open_system_chrome_download()
{
    return not_implemented<void>();
}

}

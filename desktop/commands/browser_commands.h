// The browser-runtime commands of the refinement tab. Sync commands; they
// run on the command lanes (the cancel, which takes no Host lock, on the
// hostless one). The manager's lock and the Host lock are
// never held together: each command lets go of the one before it takes
// the other.
#pragma once

#include "desktop/browser_runtime/browser_runtime_manager.h"
#include "desktop/commands/command_views.h"
#include "desktop/browser_runtime/browser_runtime_status.h"
#include "desktop/records/result.h"

namespace platform {
class Shell;
}

namespace desktop {

inline constexpr char const* kPreparingManagedBrowserText = "正在准备 Zorvane 内置 Chrome；可在“整理”页面查看进度。";

Result<BrowserRuntimeStatus> get_browser_runtime_status(BrowserCommandsView const& state);
Result<BrowserRuntimeStatus> start_browser_runtime_download(platform::Shell& app, BrowserCommandsView const& state);
Result<BrowserRuntimeStatus> cancel_browser_runtime_download(platform::Shell& app, BrowserCommandsView const& state);
// The vendor's download page for a system browser, through the URL opener
// (never a program named `open`).
Result<void> open_system_chrome_download(platform::Shell& app);

}

/*
 * Lets the page query, start and cancel the managed browser's download, and open the system
 * browser's download page. The runtime manager does the work; these functions carry its results on
 * to the host state and turn failures into reply texts. A download's later effects come through
 * two hooks: one shuts the ChatGPT refiner down before the browser is replaced, the other rechecks
 * refiner availability after the install.
 */
#include "desktop/commands/browser_commands.h"

#include "core/sys.h"
#include "desktop/browser_runtime/browser_runtime_config.h"
#include "desktop/browser_runtime/browser_runtime_status.h"
#include "desktop/commands/command_views.h"
#include "desktop/records/overlay_action.h"
#include "desktop/records/refiner_options.h"
#include "desktop/records/result.h"
#include "desktop/state/app_state.h"
#include "desktop/state/host.h"
#include "desktop/state/refiner_availability.h"
#include "desktop/status/change_host.h"
#include "platform/shell.h"
#include "platform/url_opener.h"

#include <fmt/format.h>

namespace desktop {

namespace {

// The task may outlive a command by minutes, so it holds the state weakly.
RuntimeTaskHooks task_hooks(BrowserCommandsView const& state)
{
    // An expired pointer makes either hook do nothing.
    std::weak_ptr<AppState> weak = state.owner;
    return {
        // The browser the bridge runs may be the one about to be moved.
        .before_replacing_browser = [weak] {
            if (auto held = weak.lock()) {
                if (auto* refiner = held->refinement_pipeline.find(TextRefinerProvider::ChatGptWeb))
                    refiner->shutdown();
            }
        },
        .after_install = [weak] {
            if (auto held = weak.lock())
                (void)refresh_refiner_availability(*held);
        },
    };
}

}

Result<BrowserRuntimeStatus> get_browser_runtime_status(BrowserCommandsView const& state)
{
    // The manager refreshes before availability is worked out; if the second step fails, its error
    // is the reply and the status is dropped.
    auto status = state.browser_runtime_manager.refresh();
    if (auto refreshed = refresh_refiner_availability(state.host, state.refinement_pipeline); !refreshed)
        return std::unexpected(refreshed.error());
    return status;
}

Result<BrowserRuntimeStatus> start_browser_runtime_download(platform::Shell& app, BrowserCommandsView const& state)
{
    auto status = state.browser_runtime_manager.start(app, task_hooks(state));
    // A refused start leaves the overlay as it was.
    if (!status)
        return std::unexpected(status.error());
    (void)change_host(app, state.host, [](Host& host) {
        // A download answers the browser-required offer and no other, so a login offer or an empty
        // overlay stays as it is.
        if (host.overlay_action != OverlayAction::BrowserRequired)
            return HostChange::Kept;
        host.overlay_action_attached = false;
        host.overlay_action.reset();
        host.message = kPreparingManagedBrowserText;
        return HostChange::Changed;
    });
    return std::move(*status);
}

Result<BrowserRuntimeStatus> cancel_browser_runtime_download(platform::Shell& app, BrowserCommandsView const& state)
{
    return state.browser_runtime_manager.cancel(app);
}

Result<void> open_system_chrome_download(platform::Shell& app)
{
    auto opener = app.managed_state().get<platform::UrlOpener>();
    if (!opener)
        return std::unexpected("无法打开 Chrome 官方下载页面：no URL opener is available");
    if (auto opened = opener->open_url(kSystemChromeDownloadUrl); !opened)
        return std::unexpected(fmt::format("无法打开 Chrome 官方下载页面：{}", core::sys::os_error_text(opened.error())));
    return {};
}

}

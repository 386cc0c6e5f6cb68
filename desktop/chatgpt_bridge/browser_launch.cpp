#include "desktop/chatgpt_bridge/browser_launch.h"

#include "core/tcp.h"
#include "core/utf8.h"

#include <fmt/format.h>

namespace desktop {

std::vector<std::string> browser_launch_arguments(BrowserLaunch const& launch)
{
    std::vector<std::string> arguments {
        fmt::format("--remote-debugging-address={}", core::kLoopbackAddress),
        fmt::format("--remote-debugging-port={}", launch.port),
        fmt::format("--user-data-dir={}", core::replace_invalid_utf8(launch.profile_dir.string())),
        "--no-first-run",
        "--no-default-browser-check",
    };
    if (launch.managed) {
        arguments.insert(arguments.end(), { "--use-mock-keychain", "--disable-features=DialMediaRouteProvider", "--disable-infobars" });
    }
    std::vector<std::string> const background {
        "--window-size=1280,900",
        "--disable-background-timer-throttling",
        "--disable-backgrounding-occluded-windows",
        "--disable-renderer-backgrounding",
    };
    if (launch.visible) {
        arguments.push_back("--new-window");
    } else {
        arguments.push_back(launch.headless ? "--headless=new" : "--new-window");
        arguments.insert(arguments.end(), background.begin(), background.end());
    }
    if (launch.user_agent)
        arguments.push_back(fmt::format("--user-agent={}", *launch.user_agent));
    arguments.push_back(launch.page);
    return arguments;
}

}

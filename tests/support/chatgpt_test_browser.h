// What the tests of the ChatGPT refiner share: a bridge configuration for
// Debian's Chromium (through the wrapper named by ZORVANE_BROWSER_PATH)
// against the fake chat site, on a free port with short page waits, and a
// DevTools connection of the test's own to the chat tabs of that browser.
// Used by one thread.
#pragma once

#include "support/fake_chat_site.h"
#include "support/wait_until.h"

#include "core/tcp.h"
#include "desktop/chatgpt_bridge/cdp_client.h"
#include "desktop/chatgpt_bridge/chatgpt_bridge_config.h"
#include "desktop/chatgpt_bridge/devtools_url.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

inline std::uint16_t free_loopback_port()
{
    auto listener = core::TcpListener::bind_loopback(0);
    return listener ? listener->port() : 0;
}

inline desktop::ChatGptBridgeConfig chatgpt_test_config(std::filesystem::path profile, FakeChatSite const& site)
{
    using namespace std::chrono_literals;
    desktop::ChatGptBridgeConfig config;
    config.profile_dir = std::move(profile);
    config.debug_port = free_loopback_port();
    config.system_browsers = {};
    if (char const* browser = std::getenv("ZORVANE_BROWSER_PATH"))
        config.browser_override = browser;
    config.site = site.site();
    // The first refinement starts the browser, which takes long on a
    // machine busy with parallel builds.
    config.timeout = 60s;
    config.page_waits = { .send_button = 400ms, .message_confirmation = 400ms, .stable_answer = 450ms, .profile_step = 600ms };
    return config;
}

// A connection to the browser on the port and a session on each of its
// chat tabs (pages whose address holds the site's host).
struct ChatTabs {
    std::optional<desktop::CdpClient> client;
    std::vector<std::string> sessions;

    static ChatTabs attach(std::uint16_t port, std::string const& site_host)
    {
        using namespace std::chrono_literals;
        ChatTabs tabs;
        auto const in = [](auto wait) { return std::chrono::steady_clock::now() + wait; };
        auto address = desktop::fetch_devtools_url(port);
        if (!address)
            return tabs;
        auto client = desktop::CdpClient::connect(*address, port);
        if (!client)
            return tabs;
        tabs.client.emplace(std::move(*client));
        auto targets = tabs.client->command(std::nullopt, "Target.getTargets", nlohmann::json::object(), in(60s));
        if (!targets)
            return tabs;
        for (auto const& info : (*targets)["targetInfos"]) {
            if (info["type"] != "page" || info["url"].get<std::string>().find(site_host) == std::string::npos)
                continue;
            auto attached = tabs.client->command(std::nullopt, "Target.attachToTarget", { { "targetId", info["targetId"] }, { "flatten", true } }, in(60s));
            if (attached)
                tabs.sessions.push_back((*attached)["sessionId"].get<std::string>());
        }
        return tabs;
    }

    // Reloads every chat tab, so the pages take the scenario set since (a
    // user who logged in, a page that now fails). False when there was none.
    static bool reload(std::uint16_t port, std::string const& site_host)
    {
        auto tabs = attach(port, site_host);
        return !start_reloads(tabs).empty();
    }

    // The same, and then waits until each reloaded page has finished
    // loading, for a step that must meet the new page and not one half way
    // through its reload. False when there was none or a reload never
    // finished.
    static bool reload_and_wait(std::uint16_t port, std::string const& site_host)
    {
        using namespace std::chrono_literals;
        auto tabs = attach(port, site_host);
        auto const reloading = start_reloads(tabs);
        auto const all_loaded = [&] {
            return std::ranges::all_of(reloading, [&](std::string const& session) {
                auto loaded = tabs.client->evaluate(session, "window.__beforeReload !== true && document.readyState === 'complete'", std::chrono::steady_clock::now() + 5s);
                return loaded && *loaded == true;
            });
        };
        return !reloading.empty() && wait_until(all_loaded);
    }

private:
    // The sessions whose reload began; each old document carries a mark
    // the new one lacks.
    static std::vector<std::string> start_reloads(ChatTabs& tabs)
    {
        using namespace std::chrono_literals;
        std::vector<std::string> reloading;
        for (auto const& session : tabs.sessions) {
            auto const deadline = std::chrono::steady_clock::now() + 10s;
            if (tabs.client->evaluate(session, "window.__beforeReload = true", deadline) && tabs.client->command(session, "Page.reload", nlohmann::json::object(), deadline))
                reloading.push_back(session);
        }
        return reloading;
    }
};

}

/*
 * Minimises one browser window through three commands that build on one another: list the targets,
 * ask which window holds the chosen page, then set that window's state. The three share one
 * deadline and one cancel query, and the first failure ends the sequence, so the window is not
 * touched unless both ids were found.
 */
#include "desktop/chatgpt_bridge/window_minimize.h"

#include "desktop/chatgpt_bridge/cdp_values.h"
#include "desktop/chatgpt_bridge/chatgpt_target_list.h"
#include "desktop/chatgpt_bridge/chatgpt_targets.h"
#include "desktop/records/result.h"

#include <cstdint>
#include <limits>

namespace desktop {

namespace {

// The first chat page's id; none when it has no string id.
std::optional<std::string> first_site_page_id(nlohmann::json const& targets, std::string_view site_host)
{
    auto const pages = chatgpt_target_infos(targets, site_host);
    if (pages.empty())
        return std::nullopt;
    auto const id = string_member(*pages.front(), "targetId");
    if (!id)
        return std::nullopt;
    return std::string(*id);
}

// Reads the window id as a signed 64-bit number; a missing, fractional or textual id gives none.
std::optional<std::int64_t> window_id_of(nlohmann::json const& reply)
{
    if (!reply.is_object())
        return std::nullopt;
    auto const id = reply.find("windowId");
    if (id == reply.end())
        return std::nullopt;
    // Unsigned is tested first because the library's `is_number_integer` is true for unsigned
    // values as well; 2^63 would otherwise turn negative, and is refused instead.
    if (id->is_number_unsigned()) {
        auto const value = id->get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(value);
    }
    if (id->is_number_integer())
        return id->get<std::int64_t>();
    return std::nullopt;
}

}

Result<void> minimize_chatgpt_window(CdpClient& client, std::string_view site_host, Deadline deadline,
    CancelQuery const& cancelled)
{
    TRY(ensure_not_cancelled(cancelled));
    // Browser events that arrive while a command waits for its reply have no use here and are
    // dropped.
    CdpEventHandler const ignore_events = [](nlohmann::json const&) {};
    auto const targets = TRY(client.command_with_event_handler(std::nullopt, "Target.getTargets", nlohmann::json::object(), deadline, cancelled, ignore_events));
    auto const target_id = first_site_page_id(targets, site_host);
    if (!target_id)
        return std::unexpected(std::string("没有找到可转入后台的 ChatGPT 窗口。"));

    auto const window = TRY(client.command_with_event_handler(std::nullopt, "Browser.getWindowForTarget", { { "targetId", *target_id } }, deadline, cancelled, ignore_events));
    auto const window_id = window_id_of(window);
    if (!window_id)
        return std::unexpected(std::string("浏览器没有返回 ChatGPT 窗口标识。"));

    nlohmann::json const bounds = { { "bounds", { { "windowState", "minimized" } } }, { "windowId", *window_id } };
    TRY(client.command_with_event_handler(std::nullopt, "Browser.setWindowBounds", bounds, deadline, cancelled, ignore_events));
    return {};
}

}

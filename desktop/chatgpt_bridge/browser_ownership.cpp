#include "desktop/chatgpt_bridge/browser_ownership.h"

#include "core/sys.h"
#include "core/text.h"
#include "desktop/chatgpt_bridge/debug_port.h"
#include "desktop/chatgpt_bridge/devtools_url.h"
#include "desktop/records/result.h"

#include <algorithm>

namespace desktop {

namespace {

// How long the ownership question may take on the cancel path.
constexpr auto kOwnershipCheckLimit = std::chrono::seconds(2);

// Whether something answers on the port and, when it does, whether it is
// our browser (a connection that cannot be made is not ours).
struct PortProbe {
    bool answered { false };
    std::optional<CdpClient> own_client;
};

PortProbe probe_port(std::uint16_t port, std::span<std::filesystem::path const> profiles, Deadline deadline)
{
    auto const address = fetch_devtools_url(port, deadline);
    if (!address)
        return {};
    auto client = CdpClient::connect(*address, port, deadline);
    if (!client || !browser_holds_profile(*client, profiles, deadline))
        return { .answered = true };
    return { .answered = true, .own_client = std::move(*client) };
}

}

std::optional<std::int64_t> profile_lock_pid(std::string_view lock_target, std::string_view host)
{
    auto const dash = lock_target.rfind('-');
    if (dash == std::string_view::npos || host.empty() || lock_target.substr(0, dash) != host)
        return std::nullopt;
    auto const pid = core::parse_unsigned_decimal(lock_target.substr(dash + 1), INT64_MAX);
    if (!pid || *pid == 0)
        return std::nullopt;
    return static_cast<std::int64_t>(*pid);
}

Result<std::int64_t> browser_process_id(CdpClient& client, Deadline deadline)
{
    auto const info = TRY(client.command(std::nullopt, "SystemInfo.getProcessInfo", nlohmann::json::object(), deadline));
    auto const processes = info.find("processInfo");
    if (processes != info.end() && processes->is_array()) {
        for (auto const& process : *processes) {
            auto const type = process.find("type");
            auto const id = process.find("id");
            if (type != process.end() && *type == "browser" && id != process.end() && id->is_number_integer())
                return id->get<std::int64_t>();
        }
    }
    return std::unexpected(std::string("受控浏览器没有报告自己的进程号。"));
}

bool browser_holds_profile(CdpClient& client, std::span<std::filesystem::path const> profiles, Deadline deadline)
{
    auto const pid = browser_process_id(client, deadline);
    if (!pid)
        return false;
    auto const host = core::sys::gethostname().value_or(std::string());
    return std::ranges::any_of(profiles, [&](std::filesystem::path const& profile) {
        auto const target = core::sys::readlink((profile / "SingletonLock").string());
        return target && profile_lock_pid(*target, host) == *pid;
    });
}

BrowserAtPort abort_own_browser_at_port(std::uint16_t port, std::span<std::filesystem::path const> profiles)
{
    auto probe = probe_port(port, profiles, std::chrono::steady_clock::now() + kOwnershipCheckLimit);
    if (!probe.own_client)
        return probe.answered ? BrowserAtPort::Foreign : BrowserAtPort::None;
    (void)probe.own_client->send_without_wait(nlohmann::json::object());
    return BrowserAtPort::Own;
}

Result<BrowserAtPort> close_own_browser_at_debug_port(std::uint16_t port,
    std::span<std::filesystem::path const> profiles, Deadline deadline)
{
    auto probe = probe_port(port, profiles, deadline);
    if (!probe.own_client)
        return probe.answered ? BrowserAtPort::Foreign : BrowserAtPort::None;
    (void)probe.own_client->send_without_wait(nlohmann::json::object());
    probe.own_client.reset();
    TRY(close_browser_at_debug_port(port, deadline));
    return BrowserAtPort::Own;
}

}

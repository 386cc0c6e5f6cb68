/*
 * Tests whether a loopback port is free by binding it, and uses the same test to wait for a port
 * to be released.
 */
#include "desktop/chatgpt_bridge/debug_port.h"

#include "core/sys.h"
#include "core/tcp.h"
#include "desktop/chatgpt_bridge/cdp_client.h"
#include "desktop/chatgpt_bridge/devtools_url.h"
#include "desktop/records/result.h"

#include <fmt/format.h>
#include <thread>

namespace desktop {

Result<void> ensure_debug_port_available(std::uint16_t port)
{
    // Binding port 0 asks the system for some free port, so the probe would succeed without
    // telling anything.
    if (port == 0)
        return std::unexpected(std::string("拒绝使用数值为零的 CDP 端口。"));
    // The listener is only a probe and is dropped on return, so the answer holds for that moment.
    auto listener = core::TcpListener::bind_loopback(port);
    if (!listener)
        return std::unexpected(fmt::format("本机 CDP 端口 {} 已被其它程序占用：{}", port, core::sys::os_error_text(listener.error())));
    return {};
}

void abort_browser_at_port(std::uint16_t port)
{
    auto const address = fetch_devtools_url(port);
    if (!address)
        return;
    auto client = CdpClient::connect(*address, port);
    if (!client)
        return;
    (void)client->send_without_wait(nlohmann::json::object());
}

Result<void> close_browser_at_debug_port(std::uint16_t port, Deadline deadline)
{
    abort_browser_at_port(port);
    for (;;) {
        auto available = ensure_debug_port_available(port);
        if (available)
            return {};
        // The deadline is tested after the probe, so the port is tried at least once even when the
        // deadline has already passed.
        if (std::chrono::steady_clock::now() >= deadline)
            return std::unexpected(fmt::format("无法把后台浏览器切换为可见登录窗口：{}", available.error()));
        std::this_thread::sleep_for(std::chrono::milliseconds(80));
    }
}

}

#include "desktop/chatgpt_bridge/cdp_client.h"

#include "core/json_reader.h"
#include "core/json_writer.h"
#include "core/tcp.h"
#include "desktop/chatgpt_bridge/websocket_messages.h"
#include "desktop/records/result.h"
#include "platform/http_url.h"

#include <algorithm>
#include <fmt/format.h>

namespace desktop {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kReadTimeout = 500ms;
constexpr auto kWriteTimeout = 2s;
// The browser answers the upgrade at once once its endpoint is up; this
// only keeps a silent endpoint from holding the caller.
constexpr auto kHandshakeLimit = 5s;

bool is_loopback_host(std::string_view host) { return host == core::kLoopbackAddress || host == "localhost"; }

std::string command_message(std::uint64_t id, std::optional<std::string_view> session_id, std::string_view method,
    nlohmann::json const& params)
{
    // nlohmann::json keeps its keys sorted, which is the order wanted.
    nlohmann::json message = { { "id", id }, { "method", method }, { "params", params } };
    if (session_id)
        message["sessionId"] = *session_id;
    return core::json::write_compact(message);
}

}

std::chrono::milliseconds cdp_handshake_limit(std::optional<Deadline> deadline, Deadline now)
{
    std::chrono::milliseconds limit = kHandshakeLimit;
    if (deadline)
        limit = std::clamp(std::chrono::ceil<std::chrono::milliseconds>(*deadline - now), std::chrono::milliseconds(kReadTimeout), limit);
    return limit;
}

Result<CdpClient> CdpClient::connect(std::string_view address, std::uint16_t probed_port, std::optional<Deadline> deadline)
{
    auto const failure = [](std::string const& text) { return std::unexpected(fmt::format("无法连接本机浏览器 CDP：{}", text)); };
    auto parsed = parse_websocket_address(address);
    if (!parsed)
        return failure(parsed.error());
    if (!is_loopback_host(parsed->host) || parsed->port != probed_port)
        return failure(fmt::format("refusing the debugger address {}: not on the loopback port {}", platform::without_user_info(address), probed_port));
    auto socket = WebSocketClient::connect(*parsed, cdp_handshake_limit(deadline, Clock::now()));
    if (!socket)
        return failure(socket.error());
    (void)socket->stream().set_read_timeout(kReadTimeout);
    (void)socket->stream().set_write_timeout(kWriteTimeout);
    return CdpClient(std::move(*socket));
}

Result<nlohmann::json> CdpClient::command(std::optional<std::string_view> session_id, std::string_view method,
    nlohmann::json const& params, Deadline deadline)
{
    return command_with_event_handler(session_id, method, params, deadline, {}, {});
}

Result<nlohmann::json> CdpClient::command_with_event_handler(std::optional<std::string_view> session_id,
    std::string_view method, nlohmann::json const& params, Deadline deadline, CancelQuery const& cancelled,
    CdpEventHandler const& on_event)
{
    TRY(ensure_not_cancelled(cancelled));
    if (Clock::now() >= deadline)
        return std::unexpected(std::string(kDevToolsTimeoutText));
    std::uint64_t const id = m_next_id++;
    if (auto sent = m_socket.send_text(command_message(id, session_id, method, params)); !sent)
        return std::unexpected(fmt::format("无法向浏览器发送 CDP 指令：{}", sent.error()));

    for (;;) {
        TRY(ensure_not_cancelled(cancelled));
        auto const now = Clock::now();
        if (now >= deadline)
            return std::unexpected(std::string(kDevToolsTimeoutText));
        auto const wait = std::min<Clock::duration>(kReadTimeout, deadline - now);
        auto message = m_socket.read_message(std::chrono::ceil<std::chrono::milliseconds>(wait));
        if (!message) {
            if (message.error().timed_out)
                continue;
            return std::unexpected(fmt::format("读取浏览器 CDP 数据失败：{}", message.error().text));
        }
        if (message->kind == WebSocketMessage::Kind::Close)
            return std::unexpected(std::string("受控浏览器已关闭。"));
        if (message->kind != WebSocketMessage::Kind::Text)
            continue;

        auto parsed = core::json::parse_generic(message->data);
        if (!parsed)
            return std::unexpected(fmt::format("浏览器返回了无效 CDP 数据：{}", parsed.error().text()));
        auto const* reply_id = parsed->find("id");
        if (reply_id == nullptr || reply_id->as_u64() != id) {
            if (on_event)
                on_event(parsed->to_nlohmann());
            continue;
        }
        if (auto const* error = parsed->find("error"))
            return std::unexpected(fmt::format("浏览器 CDP 指令 {} 失败：{}", method, core::json::write_compact(error->to_nlohmann())));
        if (auto const* result = parsed->find("result"))
            return result->to_nlohmann();
        return nlohmann::json();
    }
}

Result<void> CdpClient::send_without_wait(nlohmann::json const& params)
{
    std::uint64_t const id = m_next_id++;
    if (auto sent = m_socket.send_text(command_message(id, std::nullopt, "Browser.close", params)); !sent)
        return std::unexpected(fmt::format("无法向浏览器发送 CDP 指令：{}", sent.error()));
    return {};
}

Result<nlohmann::json> evaluation_value(nlohmann::json const& result)
{
    if (result.is_object()) {
        if (auto const details = result.find("exceptionDetails"); details != result.end())
            return std::unexpected(fmt::format("ChatGPT 页面脚本执行失败：{}", core::json::write_compact(*details)));
        if (auto const remote = result.find("result"); remote != result.end() && remote->is_object()) {
            if (auto const value = remote->find("value"); value != remote->end())
                return *value;
        }
    }
    return nlohmann::json();
}

Result<nlohmann::json> CdpClient::evaluate(std::string_view session_id, std::string_view expression, Deadline deadline)
{
    return evaluate_with_event_handler(session_id, expression, deadline, {}, {});
}

Result<nlohmann::json> CdpClient::evaluate_with_event_handler(std::string_view session_id, std::string_view expression,
    Deadline deadline, CancelQuery const& cancelled, CdpEventHandler const& on_event)
{
    nlohmann::json const params = { { "awaitPromise", true }, { "expression", expression }, { "returnByValue", true } };
    auto const result = TRY(command_with_event_handler(session_id, "Runtime.evaluate", params, deadline, cancelled, on_event));
    return evaluation_value(result);
}

}

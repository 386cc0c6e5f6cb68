// CdpClient: one open DevTools connection to the browser.
//
// Commands go out as compact JSON text messages {"id", "method", "params",
// "sessionId"} (keys in that, alphabetical, order) and the wait ends at the
// reply that carries the same integer id, at the deadline, or when the
// cancel query answers true. Other messages (events, replies to older ids)
// are dropped or handed to the caller's event handler, in arrival order.
// Every read waits at most 500 ms, so deadlines and the cancel query are
// tested at least twice a second; a partly received message survives the
// wait. Every operation runs on the caller's thread and starts none.
//
// A client is used by one thread at a time and closes its TCP connection
// when dropped, without a close handshake. Several clients may talk to one
// browser at once (the cancel path opens its own to close the browser while
// another thread waits inside a command).
#pragma once

#include "desktop/chatgpt_bridge/bridge_result.h"
#include "desktop/chatgpt_bridge/websocket_client.h"
#include "desktop/records/result.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace desktop {

using CdpEventHandler = std::function<void(nlohmann::json const&)>;

// What a command answers when its deadline passes before the reply.
inline constexpr char const* kDevToolsTimeoutText = "等待 ChatGPT 返回结果超时。";

// How long the handshake of a connect made at `now` may take: the time
// left until `deadline`, but at least half a second, and 5 seconds at most
// (also without a deadline).
std::chrono::milliseconds cdp_handshake_limit(std::optional<Deadline> deadline, Deadline now);

class CdpClient {
public:
    // Connects to the browser-level address that the DevTools endpoint on
    // `probed_port` reported. Only a "ws://127.0.0.1:<probed_port>/..." or
    // "ws://localhost:<probed_port>/..." address is connected to; anything
    // else fails like a connection that could not be made. The handshake
    // ends by `deadline` (but is given at least half a second) and within
    // 5 seconds in any case.
    static Result<CdpClient> connect(std::string_view address, std::uint16_t probed_port,
        std::optional<Deadline> deadline = std::nullopt);

    // The reply's `result` (JSON null when it has none).
    Result<nlohmann::json> command(std::optional<std::string_view> session_id, std::string_view method,
        nlohmann::json const& params, Deadline deadline);

    // As `command`; the cancel query is asked before sending and before every
    // read, and every other message is handed to `on_event` first.
    Result<nlohmann::json> command_with_event_handler(std::optional<std::string_view> session_id,
        std::string_view method, nlohmann::json const& params, Deadline deadline, CancelQuery const& cancelled,
        CdpEventHandler const& on_event);

    // "Browser.close" at browser level with `params`, returning once the
    // message is written. Uses up one id.
    Result<void> send_without_wait(nlohmann::json const& params);

    // "Runtime.evaluate" with returnByValue and awaitPromise: the value at
    // "/result/value" (JSON null when absent). A script that throws, or a
    // promise that rejects, fails with "ChatGPT 页面脚本执行失败：{}".
    Result<nlohmann::json> evaluate(std::string_view session_id, std::string_view expression, Deadline deadline);

    // `evaluate` through `command_with_event_handler`, for page scripts that
    // must honour a cancel query or watch events while they run.
    Result<nlohmann::json> evaluate_with_event_handler(std::string_view session_id, std::string_view expression,
        Deadline deadline, CancelQuery const& cancelled, CdpEventHandler const& on_event);

    // The id the next command will carry.
    std::uint64_t next_id() const { return m_next_id; }

private:
    explicit CdpClient(WebSocketClient socket)
        : m_socket(std::move(socket))
    {
    }

    WebSocketClient m_socket;
    std::uint64_t m_next_id { 1 };
};

// The reply value of an evaluation: "exceptionDetails" fails, otherwise
// the value at "/result/value" or JSON null.
Result<nlohmann::json> evaluation_value(nlohmann::json const& result);

}

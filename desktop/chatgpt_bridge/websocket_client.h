// WebSocketClient: a small RFC 6455 client over one loopback TCP stream,
// for the DevTools connection.
//
// Reads are synchronous and bounded: `read_message` waits at most the
// time it is given and then reports a time-out, keeping whatever part of a
// frame or of a fragmented message has arrived, so the next call carries
// on where this one stopped. Pings are answered at once with a pong of the
// same payload; a close frame is answered with a close frame and reported;
// after it, or after any failure of the stream or the protocol, the client
// is broken and every further call fails with the same text. One message
// is at most `kMaxWebSocketMessageSize` bytes in at most
// `kMaxWebSocketFragments` frames. A read ends by its wait even while
// frames keep arriving, and the handshake by its limit even while bytes
// keep arriving. The handshake sends no
// `Origin` header, since Chromium refuses a DevTools connection that
// carries one. Used by one thread at a time.
#pragma once

#include "core/tcp.h"
#include "desktop/chatgpt_bridge/websocket_frame.h"
#include "desktop/chatgpt_bridge/websocket_messages.h"
#include "desktop/records/result.h"

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace desktop {

// The parts of a "ws://host[:port]/resource" address.
struct WebSocketAddress {
    std::string host;
    std::uint16_t port { 80 };
    std::string resource { "/" };
};

Result<WebSocketAddress> parse_websocket_address(std::string_view address);

struct WebSocketReadError {
    bool timed_out { false };
    std::string text;
};

class WebSocketClient {
public:
    // Connects over the loopback address to `address.port` and makes the
    // handshake, which may take at most `handshake_limit` in all.
    static Result<WebSocketClient> connect(WebSocketAddress const& address,
        std::chrono::milliseconds handshake_limit);

    // The next message, or a time-out once `wait` has passed without one
    // being complete.
    Result<WebSocketMessage, WebSocketReadError> read_message(std::chrono::milliseconds wait);

    // One masked text frame.
    Result<void> send_text(std::string_view text);

    core::TcpStream& stream() { return m_stream; }

private:
    explicit WebSocketClient(core::TcpStream stream)
        : m_stream(std::move(stream))
    {
    }

    Result<void> send_frame(WebSocketOpcode opcode, std::string_view payload);
    Result<std::optional<WebSocketMessage>> take_buffered_message();
    std::string fail(std::string text);

    core::TcpStream m_stream;
    std::string m_buffer;      // bytes received and not yet read as frames
    size_t m_buffer_start { 0 };
    WebSocketMessages m_messages;
    std::optional<std::string> m_broken; // why the client can no longer be used
    std::string m_frame_out;   // reused for every frame sent
};

}

// WebSocket frames (RFC 6455, section 5): writing one frame and reading the
// frame at the start of a buffer.
//
// Pure functions; any thread may call them. A client masks what it writes
// and refuses masked frames; a server (the scripted endpoints of the tests)
// the other way round. Reading checks the header before the payload has
// arrived, so an oversized frame is refused without buffering it.
#pragma once

#include "desktop/records/result.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace desktop {

enum class WebSocketOpcode : std::uint8_t {
    Continuation = 0x0,
    Text = 0x1,
    Binary = 0x2,
    Close = 0x8,
    Ping = 0x9,
    Pong = 0xA,
};

constexpr bool is_control_opcode(WebSocketOpcode opcode) { return (static_cast<std::uint8_t>(opcode) & 0x8) != 0; }

using WebSocketMask = std::array<std::uint8_t, 4>;

// Appends one frame holding `payload`; with a mask, the payload is masked
// with it and the mask bit set.
void append_websocket_frame(std::string& out, WebSocketOpcode opcode, std::string_view payload, bool fin,
    std::optional<WebSocketMask> mask);

enum class FrameMasking {
    Refused,  // frames from a server
    Required, // frames from a client
};

struct WebSocketFrame {
    bool fin { true };
    WebSocketOpcode opcode { WebSocketOpcode::Text };
    std::string payload; // unmasked
    size_t size { 0 };   // bytes of `buffer` the frame took
};

// The frame at the start of `buffer`; none while it is incomplete; a text
// for a frame that breaks the protocol or whose payload exceeds
// `max_payload`.
Result<std::optional<WebSocketFrame>> read_websocket_frame(std::string_view buffer,
    size_t max_payload, FrameMasking masking);

}

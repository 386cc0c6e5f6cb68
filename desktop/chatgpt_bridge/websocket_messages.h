// WebSocketMessages: the messages in a server's stream of frames, with
// fragmented messages put back together.
//
// Control frames (ping, pong, close) are messages of their own and may
// come between the fragments of a data message. A fragment is refused as
// soon as its header shows that the message would outgrow
// `kMaxWebSocketMessageSize`, and a message of more than
// `kMaxWebSocketFragments` fragments is refused too; a text message must be valid UTF-8. A
// continuation without a message to continue, or a new data frame inside
// a fragmented one, breaks the protocol. Pure state over bytes; one thread
// at a time.
#pragma once

#include "desktop/chatgpt_bridge/websocket_frame.h"
#include "desktop/records/result.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace desktop {

inline constexpr size_t kMaxWebSocketMessageSize = 64 * 1024 * 1024;
// Fragments of one message: enough for the largest message in pieces of
// 4 KiB; empty or tiny fragments without end are refused well before.
inline constexpr size_t kMaxWebSocketFragments = 16 * 1024;

struct WebSocketMessage {
    enum class Kind : std::uint8_t {
        Text,
        Binary,
        Ping,
        Pong,
        Close,
    };
    Kind kind { Kind::Text };
    std::string data;
};

class WebSocketMessages {
public:
    // The next complete message from the frames at the start of `pending`,
    // or none when they hold no complete message yet; `consumed` grows by
    // the bytes of every frame taken, also of the fragments kept for later.
    // A text means the protocol is broken and the stream unusable.
    Result<std::optional<WebSocketMessage>> next_message(std::string_view pending, size_t& consumed);

private:
    std::string m_fragments; // the data of a message whose last frame has not come
    std::optional<WebSocketOpcode> m_fragment_opcode;
    size_t m_fragment_count { 0 }; // frames of the message in m_fragments
};

}

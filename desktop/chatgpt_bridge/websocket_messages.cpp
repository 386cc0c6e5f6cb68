/*
 * Turns the bytes at the front of a caller's buffer into whole messages, one per call. Frames are
 * read in a loop: a control frame or an unfragmented data frame is returned at once, while a
 * fragment joins the member state and the loop goes on. That state outlives the call, so a message
 * may arrive over several calls, provided the caller drops the `consumed` bytes before passing the
 * buffer again.
 */
#include "desktop/chatgpt_bridge/websocket_messages.h"

#include "core/utf8.h"
#include "desktop/records/result.h"

#include <algorithm>
#include <fmt/format.h>

namespace desktop {

namespace {

using Taken = Result<std::optional<WebSocketMessage>>;

// UTF-8 is checked on the joined data, since a character may be split between fragments: C3 at the
// end of one and A9 at the start of the next make one valid é.
Taken data_message(WebSocketOpcode opcode, std::string data)
{
    if (opcode == WebSocketOpcode::Text && !core::is_valid_utf8(data))
        return std::unexpected(std::string("text message is not valid UTF-8"));
    auto const kind = opcode == WebSocketOpcode::Text ? WebSocketMessage::Kind::Text : WebSocketMessage::Kind::Binary;
    return WebSocketMessage { kind, std::move(data) };
}

}

Taken WebSocketMessages::next_message(std::string_view pending, size_t& consumed)
{
    for (;;) {
        // Control frames (at most 125 bytes) may still come between
        // fragments of a message that has nearly reached the limit.
        size_t const room = m_fragment_opcode ? std::max<size_t>(kMaxWebSocketMessageSize - m_fragments.size(), 125) : kMaxWebSocketMessageSize;
        auto frame = read_websocket_frame(pending, room, FrameMasking::Refused);
        if (!frame)
            return std::unexpected(frame.error());
        if (!*frame)
            return std::optional<WebSocketMessage> {};
        pending.remove_prefix((*frame)->size);
        consumed += (*frame)->size;
        WebSocketFrame& current = **frame;

        switch (current.opcode) {
        case WebSocketOpcode::Ping:
            return WebSocketMessage { WebSocketMessage::Kind::Ping, std::move(current.payload) };
        case WebSocketOpcode::Pong:
            return WebSocketMessage { WebSocketMessage::Kind::Pong, std::move(current.payload) };
        case WebSocketOpcode::Close:
            return WebSocketMessage { WebSocketMessage::Kind::Close, std::move(current.payload) };
        case WebSocketOpcode::Continuation:
            if (!m_fragment_opcode)
                return std::unexpected(std::string("continuation frame without a message to continue"));
            break;
        case WebSocketOpcode::Text:
        case WebSocketOpcode::Binary:
            if (m_fragment_opcode)
                return std::unexpected(std::string("new data frame inside a fragmented message"));
            if (current.fin)
                return data_message(current.opcode, std::move(current.payload));
            m_fragment_opcode = current.opcode;
            m_fragments.clear();
            m_fragment_count = 0;
            break;
        }

        // The floor of 125 on `room` can admit a fragment that no longer fits; with 10 bytes left,
        // one of 100 is refused here. This also keeps the subtraction for `room` from wrapping.
        if (m_fragments.size() + current.payload.size() > kMaxWebSocketMessageSize)
            return std::unexpected(fmt::format("message exceeds the limit of {} bytes", kMaxWebSocketMessageSize));
        if (++m_fragment_count > kMaxWebSocketFragments)
            return std::unexpected(fmt::format("message exceeds the limit of {} fragments", kMaxWebSocketFragments));
        m_fragments.append(current.payload);
        if (!current.fin)
            continue;
        // The opcode marks a message as open, so it is cleared before the result is built, leaving
        // the state ready for a new message even when the text is refused.
        auto const opcode = *m_fragment_opcode;
        m_fragment_opcode.reset();
        std::string data = std::move(m_fragments);
        m_fragments = {};
        return data_message(opcode, std::move(data));
    }
}

}

// Any bytes as what a DevTools server sends after the handshake, read into
// messages twice: all at once, and in pieces as they might arrive (the
// first byte picks the piece size), the way the client keeps a partial
// frame or message across reads. Both readings must give the same
// messages and end the same way; every text message is valid UTF-8,
// no message exceeds the limit, no read goes past what has arrived, and
// a refusal is one of the documented texts.
#include "core/utf8.h"
#include "desktop/chatgpt_bridge/websocket_messages.h"
#include "tests/fuzz/fuzz_check.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using desktop::WebSocketMessage;

struct Reading {
    std::vector<WebSocketMessage> messages;
    std::optional<std::string> failure;
};

bool is_documented_refusal(std::string const& text)
{
    for (std::string_view known : { "reserved bits are set in a frame", "unknown frame opcode ",
             "received a masked frame from the server", "frame length has its most significant bit set",
             "control frame is fragmented or longer than 125 bytes", "frame of ", "text message is not valid UTF-8",
             "continuation frame without a message to continue", "new data frame inside a fragmented message",
             "message exceeds the limit of " }) {
        if (text.starts_with(known))
            return true;
    }
    return false;
}

// Takes messages out of `arrived` while it holds complete ones.
bool drain(desktop::WebSocketMessages& reader, std::string const& arrived, size_t& start, Reading& reading)
{
    for (;;) {
        size_t const before = start;
        auto taken = reader.next_message(std::string_view(arrived).substr(start), start);
        fuzz::check(start >= before && start <= arrived.size());
        if (!taken) {
            reading.failure = taken.error();
            return false;
        }
        if (!*taken)
            return true;
        reading.messages.push_back(std::move(**taken));
    }
}

Reading read_in_pieces(std::string_view stream, size_t piece)
{
    desktop::WebSocketMessages reader;
    Reading reading;
    std::string arrived;
    size_t start = 0;
    while (!stream.empty()) {
        auto const now = stream.substr(0, piece);
        stream.remove_prefix(now.size());
        arrived.append(now);
        if (!drain(reader, arrived, start, reading))
            break;
    }
    return reading;
}

bool same_message(WebSocketMessage const& a, WebSocketMessage const& b) { return a.kind == b.kind && a.data == b.data; }

}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size == 0)
        return 0;
    size_t const piece = 1 + data[0] % 23;
    std::string_view const stream(reinterpret_cast<char const*>(data + 1), size - 1);

    auto const whole = read_in_pieces(stream, stream.size() + 1);
    auto const pieces = read_in_pieces(stream, piece);

    fuzz::check(whole.failure == pieces.failure);
    fuzz::check(whole.messages.size() == pieces.messages.size());
    for (size_t i = 0; i < whole.messages.size(); ++i)
        fuzz::check(same_message(whole.messages[i], pieces.messages[i]));
    if (whole.failure)
        fuzz::check(is_documented_refusal(*whole.failure));
    for (auto const& message : whole.messages) {
        fuzz::check(message.data.size() <= desktop::kMaxWebSocketMessageSize);
        if (message.kind == WebSocketMessage::Kind::Text)
            fuzz::check(core::is_valid_utf8(message.data));
        if (message.kind == WebSocketMessage::Kind::Ping || message.kind == WebSocketMessage::Kind::Pong
            || message.kind == WebSocketMessage::Kind::Close)
            fuzz::check(message.data.size() <= 125);
    }
    return 0;
}

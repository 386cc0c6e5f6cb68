// Any bytes as the start of a WebSocket stream, read as a server's frame
// or as a client's (the input's first byte picks the side and the payload
// limit). A frame that reads took no more bytes than there were, holds at
// most the limit, reads the same from exactly its own bytes and as
// incomplete from one byte less, and written back reads as itself. A
// buffer that is incomplete stays incomplete when cut shorter. A refusal
// is one of the documented texts.
#include "desktop/chatgpt_bridge/websocket_frame.h"
#include "tests/fuzz/fuzz_check.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

using desktop::FrameMasking;
using desktop::read_websocket_frame;

constexpr std::array<size_t, 4> kLimits { 0, 125, 70000, SIZE_MAX };

bool is_documented_refusal(std::string const& text)
{
    for (std::string_view known : { "reserved bits are set in a frame", "unknown frame opcode ",
             "received a masked frame from the server", "received an unmasked frame from the client",
             "frame length has its most significant bit set", "control frame is fragmented or longer than 125 bytes",
             "frame of " }) {
        if (text.starts_with(known))
            return true;
    }
    return false;
}

bool same_frame(desktop::WebSocketFrame const& a, desktop::WebSocketFrame const& b)
{
    return a.fin == b.fin && a.opcode == b.opcode && a.payload == b.payload && a.size == b.size;
}

}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size == 0)
        return 0;
    size_t const limit = kLimits[data[0] & 3];
    auto const masking = (data[0] & 4) ? FrameMasking::Required : FrameMasking::Refused;
    std::string_view const buffer(reinterpret_cast<char const*>(data + 1), size - 1);

    auto const read = read_websocket_frame(buffer, limit, masking);
    if (!read) {
        fuzz::check(is_documented_refusal(read.error()));
        return 0;
    }
    if (!*read) {
        for (size_t cut = buffer.size(); cut > 0 && buffer.size() - cut < 16; --cut) {
            auto const shorter = read_websocket_frame(buffer.substr(0, cut - 1), limit, masking);
            fuzz::check(shorter.has_value() && !shorter->has_value());
        }
        return 0;
    }

    auto const& frame = **read;
    fuzz::check(frame.size <= buffer.size());
    fuzz::check(frame.payload.size() <= limit);
    fuzz::check(frame.size >= frame.payload.size() + 2);
    if (desktop::is_control_opcode(frame.opcode))
        fuzz::check(frame.fin && frame.payload.size() <= 125);
    if (masking == FrameMasking::Refused)
        fuzz::check(buffer.substr(frame.size - frame.payload.size(), frame.payload.size()) == frame.payload);

    auto const exact = read_websocket_frame(buffer.substr(0, frame.size), limit, masking);
    fuzz::check(exact.has_value() && exact->has_value() && same_frame(**exact, frame));
    auto const short_by_one = read_websocket_frame(buffer.substr(0, frame.size - 1), limit, masking);
    fuzz::check(short_by_one.has_value() && !short_by_one->has_value());

    std::string written;
    std::optional<desktop::WebSocketMask> mask;
    if (masking == FrameMasking::Required)
        mask = desktop::WebSocketMask { 0x12, 0x34, 0x56, 0x78 };
    desktop::append_websocket_frame(written, frame.opcode, frame.payload, frame.fin, mask);
    auto const again = read_websocket_frame(written, limit, masking);
    fuzz::check(again.has_value() && again->has_value());
    fuzz::check((*again)->payload == frame.payload && (*again)->opcode == frame.opcode && (*again)->fin == frame.fin);
    fuzz::check((*again)->size == written.size() && written.size() <= frame.size);
    return 0;
}

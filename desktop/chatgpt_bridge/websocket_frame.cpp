/*
 * Converts between frames and bytes: one function appends a frame to a string, the other decodes
 * the frame at the start of a buffer. Neither keeps state, so a caller with an incomplete frame
 * passes the same bytes again with more behind them, and after a complete one skips the reported
 * size itself.
 */
#include "desktop/chatgpt_bridge/websocket_frame.h"

#include "desktop/records/result.h"

#include <fmt/format.h>

namespace desktop {

namespace {

// XOR undoes itself, so the same routine masks and unmasks. Byte i uses mask byte i modulo 4,
// shifted by the offset, which the calls here leave at 0.
void apply_mask(char* data, size_t size, WebSocketMask const& mask, size_t offset = 0)
{
    for (size_t i = 0; i < size; ++i)
        data[i] = static_cast<char>(static_cast<std::uint8_t>(data[i]) ^ mask[(offset + i) & 3]);
}

// The cast accepts any four-bit value, so the reserved ones, such as 0x3, have to be filtered out
// here before the enum is relied on.
bool is_known_opcode(std::uint8_t value)
{
    switch (static_cast<WebSocketOpcode>(value)) {
    case WebSocketOpcode::Continuation:
    case WebSocketOpcode::Text:
    case WebSocketOpcode::Binary:
    case WebSocketOpcode::Close:
    case WebSocketOpcode::Ping:
    case WebSocketOpcode::Pong:
        return true;
    }
    return false;
}

}

void append_websocket_frame(std::string& out, WebSocketOpcode opcode, std::string_view payload, bool fin,
    std::optional<WebSocketMask> mask)
{
    // The top bit marks the last frame of a message: a complete text frame starts with 0x81, an
    // unfinished one with 0x01.
    out.push_back(static_cast<char>((fin ? 0x80 : 0x00) | static_cast<std::uint8_t>(opcode)));
    std::uint8_t const mask_bit = mask ? 0x80 : 0x00;
    size_t const size = payload.size();
    // Sizes up to 125 fit in the second byte; 126 and 127 there announce a 2-byte or 8-byte
    // length, high byte first. A payload of 300 is written as 126, 0x01, 0x2C.
    if (size < 126) {
        out.push_back(static_cast<char>(mask_bit | size));
    } else if (size <= 0xFFFF) {
        out.push_back(static_cast<char>(mask_bit | 126));
        out.push_back(static_cast<char>(size >> 8));
        out.push_back(static_cast<char>(size & 0xFF));
    } else {
        out.push_back(static_cast<char>(mask_bit | 127));
        for (int shift = 56; shift >= 0; shift -= 8)
            out.push_back(static_cast<char>((static_cast<std::uint64_t>(size) >> shift) & 0xFF));
    }
    if (!mask) {
        out.append(payload);
        return;
    }
    out.append(reinterpret_cast<char const*>(mask->data()), mask->size());
    // Masking works on the copy inside the output, from this position on, so the caller's payload
    // and any earlier content of the string stay unchanged.
    size_t const start = out.size();
    out.append(payload);
    apply_mask(out.data() + start, size, *mask);
}

Result<std::optional<WebSocketFrame>> read_websocket_frame(std::string_view buffer,
    size_t max_payload, FrameMasking masking)
{
    if (buffer.size() < 2)
        return std::optional<WebSocketFrame> {};
    auto const first = static_cast<std::uint8_t>(buffer[0]);
    auto const second = static_cast<std::uint8_t>(buffer[1]);
    bool const fin = (first & 0x80) != 0;
    // These bits belong to extensions, which both sides must agree on in the handshake; without
    // one they have to be zero.
    if ((first & 0x70) != 0)
        return std::unexpected(std::string("reserved bits are set in a frame"));
    std::uint8_t const opcode_value = first & 0x0F;
    if (!is_known_opcode(opcode_value))
        return std::unexpected(fmt::format("unknown frame opcode {}", opcode_value));
    auto const opcode = static_cast<WebSocketOpcode>(opcode_value);
    bool const masked = (second & 0x80) != 0;
    if (masked && masking == FrameMasking::Refused)
        return std::unexpected(std::string("received a masked frame from the server"));
    if (!masked && masking == FrameMasking::Required)
        return std::unexpected(std::string("received an unmasked frame from the client"));

    std::uint64_t length = second & 0x7F;
    size_t header = 2;
    if (length == 126) {
        if (buffer.size() < 4)
            return std::optional<WebSocketFrame> {};
        length = (std::uint64_t(std::uint8_t(buffer[2])) << 8) | std::uint8_t(buffer[3]);
        header = 4;
    } else if (length == 127) {
        if (buffer.size() < 10)
            return std::optional<WebSocketFrame> {};
        length = 0;
        // Reads eight bytes, high byte first; the shift makes room for the next one.
        for (size_t i = 2; i < 10; ++i)
            length = (length << 8) | std::uint8_t(buffer[i]);
        if (length >> 63)
            return std::unexpected(std::string("frame length has its most significant bit set"));
        header = 10;
    }
    // Control frames may arrive between the fragments of a message, so the protocol keeps them
    // small and whole.
    if (is_control_opcode(opcode) && (!fin || length > 125))
        return std::unexpected(std::string("control frame is fragmented or longer than 125 bytes"));
    if (length > max_payload)
        return std::unexpected(fmt::format("frame of {} bytes exceeds the message limit of {} bytes", length, max_payload));

    WebSocketMask mask {};
    if (masked) {
        if (buffer.size() < header + 4)
            return std::optional<WebSocketFrame> {};
        for (size_t i = 0; i < 4; ++i)
            mask[i] = static_cast<std::uint8_t>(buffer[header + i]);
        header += 4;
    }
    // Cannot wrap below zero: each branch that enlarged the header first made sure the buffer
    // holds that many bytes.
    if (buffer.size() - header < length)
        return std::optional<WebSocketFrame> {};

    // The size covers header, mask and payload, so an unmasked frame with 300 bytes of payload
    // reports 304. The payload is copied, which lets the caller change its buffer afterwards.
    WebSocketFrame frame { .fin = fin, .opcode = opcode, .payload = std::string(buffer.substr(header, length)), .size = header + length };
    if (masked)
        apply_mask(frame.payload.data(), frame.payload.size(), mask);
    return frame;
}

}

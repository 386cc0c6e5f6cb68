/*
 * Opens a WebSocket over a loopback stream and exchanges messages on it. An address is parsed
 * first, connect then performs the HTTP upgrade and hands out a client only once the response has
 * been verified. From there read_message drives everything incoming: it takes messages from
 * m_buffer, refills the buffer from the stream, and answers pings and closes through send_frame,
 * the same path send_text uses. m_broken is the shared end state: once it holds a text, reading
 * and sending both stop with it.
 */
#include "desktop/chatgpt_bridge/websocket_client.h"

#include "core/base64.h"
#include "core/sys.h"
#include "core/text.h"
#include "core/utf8.h"
#include "desktop/records/result.h"
#include "platform/http_url.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <fmt/format.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace desktop {

namespace {

using Clock = std::chrono::steady_clock;

// RFC 6455 fixes this text. The server appends the same one to the key, so any change here makes
// the accept comparison in connect fail.
constexpr std::string_view kAcceptGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
// Tested before each further read, so the buffer can pass it by up to one 4096-byte chunk; a head
// completed by that chunk is still accepted.
constexpr size_t kMaxHandshakeResponse = 16 * 1024;
constexpr size_t kReadChunk = 256 * 1024;

// Drops the fraction of a millisecond, so less than 1 ms left comes out as zero, and a passed
// deadline as zero or negative.
std::chrono::milliseconds left_until(Clock::time_point end)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
}

Result<std::string> random_bytes(size_t count)
{
    std::string bytes(count, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count)) != 1)
        return std::unexpected(std::string("no random bytes for the WebSocket key"));
    return bytes;
}

// Base64 of the SHA-1 of key and GUID. The key goes in as the base64 text that was sent, not as
// its 16 raw bytes; the 20-byte digest becomes 28 characters.
std::string accept_value_for(std::string_view key)
{
    std::string const input = std::string(key) + std::string(kAcceptGuid);
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest {};
    unsigned int size = 0;
    EVP_Digest(input.data(), input.size(), digest.data(), &size, EVP_sha1(), nullptr);
    return core::base64_encode(std::span<unsigned char const>(digest.data(), size));
}

// The value of the first header line named `name` (ASCII case ignored).
std::optional<std::string_view> header_value(std::string_view head, std::string_view name)
{
    // The status line passes through here too; a line without a colon is skipped, and one with a
    // colon has to match the name before it.
    for (auto line : core::split_lines(head)) {
        auto const colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        if (core::equals_ignoring_ascii_case(core::trim(line.substr(0, colon)), name))
            return core::trim(line.substr(colon + 1));
    }
    return std::nullopt;
}

// Looks for one entry of a comma-separated header value, so "keep-alive, Upgrade" contains
// "upgrade", while "upgrade-x" does not match it.
bool has_token(std::string_view list, std::string_view token)
{
    while (!list.empty()) {
        auto const comma = list.find(',');
        if (core::equals_ignoring_ascii_case(core::trim(list.substr(0, comma)), token))
            return true;
        // No comma means the entry just compared was the last one; going on would add 1 to npos
        // and never shorten the list.
        if (comma == std::string_view::npos)
            break;
        list.remove_prefix(comma + 1);
    }
    return false;
}

std::string io_text(core::Error const& error) { return core::sys::os_error_text(error); }

}

// Splits the address by hand and refuses what the client does not support: other schemes, user
// info and bracketed IPv6 hosts. With the scheme removed, "host:9222?x=1" gives the host "host",
// port 9222 and the resource "/?x=1"; without a port the default 80 stays.
Result<WebSocketAddress> parse_websocket_address(std::string_view address)
{
    constexpr std::string_view scheme = "ws://";
    if (!address.starts_with(scheme))
        return std::unexpected(fmt::format("unsupported WebSocket address: {}", platform::without_user_info(address)));
    std::string_view rest = address.substr(scheme.size());
    auto const authority_end = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, authority_end);
    std::string_view resource = authority_end == std::string_view::npos ? std::string_view {} : rest.substr(authority_end);
    // A fragment is meant for the client alone and must not appear in the request line, so it is
    // cut off.
    if (auto const fragment = resource.find('#'); fragment != std::string_view::npos)
        resource = resource.substr(0, fragment);

    WebSocketAddress parsed;
    if (authority.empty() || authority.find('@') != std::string_view::npos || authority.front() == '[')
        return std::unexpected(fmt::format("unsupported WebSocket address: {}", platform::without_user_info(address)));
    if (auto const colon = authority.rfind(':'); colon != std::string_view::npos) {
        auto const digits = authority.substr(colon + 1);
        unsigned value = 0;
        auto const [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        // The parse has to consume every character, which refuses "92x". The range test refuses 0
        // and 70000, which the cast to 16 bits would otherwise turn into 4464.
        if (digits.empty() || error != std::errc {} || end != digits.data() + digits.size() || value == 0 || value > 0xFFFF)
            return std::unexpected(fmt::format("invalid port in WebSocket address: {}", platform::without_user_info(address)));
        parsed.port = static_cast<std::uint16_t>(value);
        authority = authority.substr(0, colon);
    }
    // Needed a second time because an authority such as ":80" becomes empty only after its port is
    // removed.
    if (authority.empty())
        return std::unexpected(fmt::format("unsupported WebSocket address: {}", platform::without_user_info(address)));
    parsed.host = std::string(authority);
    if (resource.empty())
        parsed.resource = "/";
    else if (resource.front() == '?')
        parsed.resource = "/" + std::string(resource);
    else
        parsed.resource = std::string(resource);
    return parsed;
}

// The host of the address is used for nothing but the Host header; the connection goes to the
// loopback address whatever it says.
Result<WebSocketClient> WebSocketClient::connect(WebSocketAddress const& address,
    std::chrono::milliseconds handshake_limit)
{
    auto const end = Clock::now() + handshake_limit;
    auto stream = core::TcpStream::connect_loopback(address.port, handshake_limit);
    if (!stream)
        return std::unexpected(io_text(stream.error()));
    // The time-out is set on the stream itself and nothing here resets it, so the frames
    // send_frame writes later run under it as well.
    if (auto set = stream->set_write_timeout(handshake_limit); !set)
        return std::unexpected(io_text(set.error()));

    // RFC 6455 asks for a fresh 16-byte key per connection. The server must derive its accept
    // value from it, which shows that the answer belongs to this request.
    auto const key_bytes = random_bytes(16);
    if (!key_bytes)
        return std::unexpected(key_bytes.error());
    std::string const key = core::base64_encode(std::span(reinterpret_cast<unsigned char const*>(key_bytes->data()), key_bytes->size()));
    std::string const request = fmt::format(
        "GET {} HTTP/1.1\r\n"
        "Host: {}:{}\r\n"
        "Connection: Upgrade\r\n"
        "Upgrade: websocket\r\n"
        "Sec-WebSocket-Version: 13\r\n"
        "Sec-WebSocket-Key: {}\r\n"
        "\r\n",
        address.resource, address.host, address.port, key);
    if (auto written = stream->write_all(request); !written)
        return std::unexpected(io_text(written.error()));

    WebSocketClient client(std::move(*stream));
    // The response is collected in the client's own buffer, so bytes that arrive together with its
    // end are already where read_message looks for them.
    std::string& received = client.m_buffer;
    size_t head_end = std::string::npos;
    std::array<char, 4096> chunk {};
    // The search runs before the size and time checks, so a head that is already complete is
    // accepted even if the limit has just passed.
    while ((head_end = received.find("\r\n\r\n")) == std::string::npos) {
        if (received.size() > kMaxHandshakeResponse)
            return std::unexpected(std::string("handshake response head is too long"));
        auto const left = left_until(end);
        // A peer that keeps sending a byte now and then gets no more time.
        if (left <= std::chrono::milliseconds::zero())
            return std::unexpected(std::string("handshake timed out"));
        auto ready = client.m_stream.wait_readable(left);
        if (!ready)
            return std::unexpected(io_text(ready.error()));
        if (!*ready)
            return std::unexpected(std::string("handshake timed out"));
        auto count = client.m_stream.read(chunk);
        if (!count)
            return std::unexpected(io_text(count.error()));
        if (*count == 0)
            return std::unexpected(std::string("connection closed during the handshake"));
        received.append(chunk.data(), *count);
    }

    // Keeps the line break of the last header line but leaves out the blank line, so each line in
    // the head ends the same way.
    std::string_view const head(received.data(), head_end + 2);
    std::string_view const status_line = head.substr(0, head.find("\r\n"));
    auto const first_space = status_line.find(' ');
    // The three characters after the first space; with "HTTP/1.1 101 Switching Protocols" that is
    // "101". A line without a space leaves it empty and is refused below.
    std::string_view const status = first_space == std::string_view::npos ? std::string_view {} : status_line.substr(first_space + 1, 3);
    if (!status_line.starts_with("HTTP/1.1 ") || status != "101")
        return std::unexpected(fmt::format("handshake refused: {}", core::replace_invalid_utf8(status_line)));
    auto const upgrade = header_value(head, "Upgrade");
    if (!upgrade || !core::equals_ignoring_ascii_case(*upgrade, "websocket"))
        return std::unexpected(std::string("handshake response lacks \"Upgrade: websocket\""));
    auto const connection = header_value(head, "Connection");
    if (!connection || !has_token(*connection, "upgrade"))
        return std::unexpected(std::string("handshake response lacks \"Connection: Upgrade\""));
    auto const accept = header_value(head, "Sec-WebSocket-Accept");
    // Compared exactly, unlike the two headers above, because upper and lower case differ in
    // base64.
    if (!accept || *accept != accept_value_for(key))
        return std::unexpected(std::string("handshake response has a wrong Sec-WebSocket-Accept"));
    // Frames the server sent right behind its answer stay for the first read.
    client.m_buffer_start = head_end + 4;
    return client;
}

// Records the reason and hands it back, so a caller can break the client and build its error in
// one expression.
std::string WebSocketClient::fail(std::string text)
{
    m_broken = text;
    return text;
}

Result<void> WebSocketClient::send_frame(WebSocketOpcode opcode, std::string_view payload)
{
    if (m_broken)
        return std::unexpected(*m_broken);
    // RFC 6455 wants an unpredictable new mask for each frame. If none can be made, nothing has
    // been written yet, so the client stays usable.
    auto const mask_bytes = random_bytes(4);
    if (!mask_bytes)
        return std::unexpected(mask_bytes.error());
    WebSocketMask mask {};
    for (size_t i = 0; i < 4; ++i)
        mask[i] = static_cast<std::uint8_t>((*mask_bytes)[i]);
    m_frame_out.clear();
    append_websocket_frame(m_frame_out, opcode, payload, true, mask);
    // A failed write may have left part of a frame on the wire. The peer could not find the next
    // frame's start after that, so the client is marked broken.
    if (auto written = m_stream.write_all(m_frame_out); !written)
        return std::unexpected(fail(io_text(written.error())));
    return {};
}

Result<void> WebSocketClient::send_text(std::string_view text)
{
    // Refused before anything is sent, so an oversized text leaves the connection as it was.
    if (text.size() > kMaxWebSocketMessageSize)
        return std::unexpected(fmt::format("message of {} bytes exceeds the limit of {} bytes", text.size(), kMaxWebSocketMessageSize));
    return send_frame(WebSocketOpcode::Text, text);
}

// Takes the next message from the unread part of the buffer without touching the stream. Pings and
// closes are answered here and still returned, so callers see them too and have to skip the ones
// they do not want.
Result<std::optional<WebSocketMessage>> WebSocketClient::take_buffered_message()
{
    std::string_view const pending(m_buffer.data() + m_buffer_start, m_buffer.size() - m_buffer_start);
    auto message = m_messages.next_message(pending, m_buffer_start);
    if (!message || !*message)
        return message;
    if ((*message)->kind == WebSocketMessage::Kind::Ping) {
        TRY(send_frame(WebSocketOpcode::Pong, (*message)->data));
    } else if ((*message)->kind == WebSocketMessage::Kind::Close) {
        // The answer echoes the status code, as the protocol asks.
        std::string_view const code = std::string_view((*message)->data).substr(0, 2);
        (void)send_frame(WebSocketOpcode::Close, code);
        // Set after the answer, since send_frame refuses to write once m_broken holds a text. The
        // close message itself still reaches the caller; the next call gets this error. A failed
        // answer is ignored, as the connection ends either way.
        m_broken = "the connection was closed";
    }
    return message;
}

// Alternates between taking a buffered message and reading more bytes. An error with timed_out set
// leaves the client usable and its partial data in place; any other error means m_broken is set.
// Because the buffer is tried before the clock, a wait of zero still returns a message that has
// already arrived.
Result<WebSocketMessage, WebSocketReadError> WebSocketClient::read_message(std::chrono::milliseconds wait)
{
    auto const end = Clock::now() + wait;
    for (;;) {
        if (m_broken)
            return std::unexpected(WebSocketReadError { false, *m_broken });
        auto message = take_buffered_message();
        if (!message)
            return std::unexpected(WebSocketReadError { false, fail(std::move(message.error())) });
        if (*message)
            return std::move(**message);
        // Frames that never complete a message (endless fragments, say)
        // cannot keep the caller past its wait.
        if (Clock::now() >= end)
            return std::unexpected(WebSocketReadError { true, io_text(core::Error::from_errno(EAGAIN)) });

        // Drops consumed bytes once they make up at least half of the buffer, so the erase never
        // moves more than it removes: with 600 of 1000 bytes consumed, 400 move. Erasing after
        // each message would shift a long backlog again and again.
        if (m_buffer_start > 0 && m_buffer_start * 2 >= m_buffer.size()) {
            m_buffer.erase(0, m_buffer_start);
            m_buffer_start = 0;
        }
        auto ready = m_stream.wait_readable(left_until(end));
        if (!ready)
            return std::unexpected(WebSocketReadError { false, fail(io_text(ready.error())) });
        if (!*ready)
            return std::unexpected(WebSocketReadError { true, io_text(core::Error::from_errno(EAGAIN)) });
        // Read straight into the buffer's spare room (no zero-filling of the
        // chunk). The old size is taken here, not from the callback's
        // argument, which libstdc++ 12 does not hand over as requested.
        Result<size_t, core::Error> count = 0;
        size_t const old_size = m_buffer.size();
        // libstdc++ 12 grows the string to exactly the size asked for here,
        // which makes a large message cost a copy of the buffer per chunk;
        // growing the capacity geometrically first keeps reading linear.
        if (m_buffer.capacity() < old_size + kReadChunk)
            m_buffer.reserve(std::max(old_size + kReadChunk, 2 * m_buffer.capacity()));
        // The callback returns the string's new length. On a failed read that is old_size, so the
        // bytes received earlier survive and a time-out can be resumed.
        m_buffer.resize_and_overwrite(old_size + kReadChunk, [&](char* data, size_t) {
            count = m_stream.read(std::span(data + old_size, kReadChunk));
            return old_size + (count ? *count : 0);
        });
        if (!count) {
            // A time-out here is not a failure of the connection; the loop goes round again, and
            // the clock check above ends it when the wait is over.
            if (core::is_timeout(count.error()))
                continue;
            return std::unexpected(WebSocketReadError { false, fail(io_text(count.error())) });
        }
        // Zero bytes mean the peer has closed the stream. A proper close frame would have set
        // m_broken before this point was reached.
        if (*count == 0)
            return std::unexpected(WebSocketReadError { false, fail("connection reset without a closing handshake") });
    }
}

}

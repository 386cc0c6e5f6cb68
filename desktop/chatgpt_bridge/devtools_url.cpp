/*
 * Finds the browser's DevTools WebSocket address by a small HTTP exchange on a loopback port. One
 * attempt connects, sends a request, collects bytes until the response is complete or the peer
 * closes, and then parses the JSON body. Every wait within an attempt is cut to what is left of a
 * common end time. The cancellable reader repeats such attempts while the browser starts, checking
 * for cancellation and a failed launch before each.
 */
#include "desktop/chatgpt_bridge/devtools_url.h"

#include "core/json_reader.h"
#include "core/sys.h"
#include "core/tcp.h"
#include "core/text.h"
#include "core/utf8.h"
#include "desktop/records/result.h"

#include <algorithm>
#include <array>
#include <fmt/format.h>
#include <thread>

namespace desktop {

namespace {

using namespace std::chrono_literals;

constexpr auto kConnectTimeout = 250ms;
constexpr auto kStreamTimeout = 500ms;
constexpr auto kPollInterval = 80ms;
// A version answer is a few hundred bytes; whatever sits on the port and
// keeps talking is cut off here rather than filling the memory.
constexpr size_t kMaxResponseSize = 1024 * 1024;

constexpr std::string_view kBlankLine = "\r\n\r\n";

// The status line for error texts, without its line ending; text without a line break is returned
// whole.
std::string first_line(std::string_view text)
{
    auto line = text.substr(0, text.find('\n'));
    if (line.ends_with('\r'))
        line.remove_suffix(1);
    return std::string(line);
}

}

// The total size of head and body in bytes, or nothing while the head is incomplete or names no
// usable length. With the blank line at offset 85 the head is 89 bytes, and "Content-Length: 300"
// gives 389.
std::optional<size_t> expected_http_response_len(std::string_view received)
{
    if (received.size() < 4)
        return std::nullopt;
    auto const blank = received.find(kBlankLine);
    if (blank == std::string_view::npos)
        return std::nullopt;
    size_t const head_size = blank + kBlankLine.size();
    // Invalid bytes are replaced only in this copy. head_size comes from the raw bytes, so the
    // result can be compared with the size of the receive buffer.
    std::string const head = core::replace_invalid_utf8(received.substr(0, head_size));
    for (auto line : core::split_lines(head)) {
        auto const colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        if (!core::equals_ignoring_ascii_case(line.substr(0, colon), "content-length"))
            continue;
        auto const value = core::parse_unsigned_decimal(core::trim(line.substr(colon + 1)), SIZE_MAX);
        // An unreadable length is skipped and the search goes on, so the first readable one
        // counts.
        if (!value)
            continue;
        // Keeps the sum below from wrapping around to a small number that would pass for a
        // complete response.
        if (*value > SIZE_MAX - head_size)
            return std::nullopt;
        return head_size + *value;
    }
    return std::nullopt;
}

// Tells only that something accepts connections on the port, not that it speaks DevTools.
bool devtools_port_accepts(std::uint16_t port) { return core::TcpStream::connect_loopback(port, kConnectTimeout).has_value(); }

Deadline devtools_probe_end(std::optional<Deadline> deadline, Deadline now)
{
    // The caller's deadline can shorten the probe but never extend it beyond kDevtoolsProbeLimit.
    Deadline end = now + kDevtoolsProbeLimit;
    if (deadline)
        end = std::min(*deadline, end);
    return end;
}

Result<std::string> fetch_devtools_url(std::uint16_t port, std::optional<Deadline> deadline)
{
    auto const io_failure = [](core::Error const& error) { return std::unexpected(core::sys::os_error_text(error)); };

    auto const end = devtools_probe_end(deadline, std::chrono::steady_clock::now());
    // What is left of the exchange, never more than `wait`; none once it
    // has run out.
    auto const left_within = [&](std::chrono::milliseconds wait) -> std::optional<std::chrono::milliseconds> {
        // Rounded up, so a last fraction of a millisecond becomes 1 ms instead of a zero wait.
        // With 200 ms left, a wait of 500 ms is cut to 200 ms.
        auto const left = std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left <= std::chrono::milliseconds::zero())
            return std::nullopt;
        return std::min(left, wait);
    };
    auto const timed_out = [&] { return io_failure(core::Error::from_errno(ETIMEDOUT)); };

    auto const connect_wait = left_within(kConnectTimeout);
    if (!connect_wait)
        return timed_out();
    auto stream = core::TcpStream::connect_loopback(port, *connect_wait);
    if (!stream)
        return io_failure(stream.error());
    if (auto set = stream->set_read_timeout(kStreamTimeout); !set)
        return io_failure(set.error());
    auto const write_wait = left_within(kStreamTimeout);
    if (!write_wait)
        return timed_out();
    if (auto set = stream->set_write_timeout(*write_wait); !set)
        return io_failure(set.error());
    // "Connection: close" asks the server to end the connection after its answer, which marks the
    // end of a response that announces no length.
    std::string const request = fmt::format("GET /json/version HTTP/1.1\r\nHost: {}:{}\r\nConnection: close\r\n\r\n", core::kLoopbackAddress, port);
    if (auto written = stream->write_all(request); !written)
        return io_failure(written.error());

    std::string buffer;
    std::array<char, 4096> chunk {};
    for (;;) {
        // Each wait is one read time-out at most, and never past the end
        // of the whole exchange.
        auto const wait = left_within(kStreamTimeout);
        if (!wait)
            return timed_out();
        auto ready = stream->wait_readable(*wait);
        if (!ready)
            return io_failure(ready.error());
        // Starts out as a would-block error, so a full read time-out without data takes the same
        // path below as a read that failed.
        Result<size_t, core::Error> count = std::unexpected(core::Error::from_errno(EAGAIN));
        if (*ready)
            count = stream->read(chunk);
        else if (*wait < kStreamTimeout)
            return timed_out();
        if (!count) {
            auto const expected = expected_http_response_len(buffer);
            if (core::is_timeout(count.error()) && expected && buffer.size() >= *expected)
                break;
            return io_failure(count.error());
        }
        // The peer has closed; whatever arrived is handed to the parser, which decides whether it
        // is enough.
        if (*count == 0)
            break;
        buffer.append(chunk.data(), *count);
        // A known length ends the loop at once, without waiting for the peer to close.
        if (auto const expected = expected_http_response_len(buffer); expected && buffer.size() >= *expected)
            break;
        // Tested after each read, so the buffer exceeds the limit by at most one chunk of 4096
        // bytes.
        if (buffer.size() > kMaxResponseSize)
            return std::unexpected(std::string("CDP 版本接口返回了无效 HTTP 响应。"));
    }

    return devtools_url_from_response(buffer);
}

Result<std::string> devtools_url_from_response(std::string_view response)
{
    auto const blank = response.find(kBlankLine);
    if (blank == std::string_view::npos)
        return std::unexpected(std::string("CDP 版本接口返回了无效 HTTP 响应。"));
    size_t const head_size = blank + kBlankLine.size();
    std::string const head = core::replace_invalid_utf8(response.substr(0, head_size));
    // "HTTP/1.1 200" is 12 characters long; any other status is reported as not ready, with its
    // status line.
    if (head.size() < 12 || !(head.starts_with("HTTP/1.1 200") || head.starts_with("HTTP/1.0 200")))
        return std::unexpected(fmt::format("CDP 版本接口未就绪（{}）。", first_line(head)));

    // A connection closed before the announced length leaves the body that
    // arrived; it is parsed as it is, so a cut-off body fails as bad JSON.
    size_t const body_end = std::min(expected_http_response_len(response).value_or(response.size()), response.size());
    // The subtraction cannot go below zero: an expected length includes the head, and the blank
    // line was found within the response.
    auto const body = response.substr(head_size, body_end - head_size);
    auto parsed = core::json::parse_generic(body);
    if (!parsed)
        return std::unexpected(fmt::format("CDP 版本接口返回了无效 JSON：{}", parsed.error().text()));
    auto const* url = parsed->find("webSocketDebuggerUrl");
    // A member that is present but not a string is treated like a missing one.
    if (url == nullptr || url->as_string() == nullptr)
        return std::unexpected(std::string("CDP 版本接口缺少 webSocketDebuggerUrl。"));
    return *url->as_string();
}

Result<std::string> read_devtools_url_cancellable(std::uint16_t port, Deadline deadline, CancelQuery const& cancelled,
    LaunchWatch const& watch)
{
    auto const timed_out = [&](std::string const& last) {
        return std::unexpected(fmt::format("受控浏览器启动超时，未从非零端口 {} 取得 CDP 地址：{}。", port, last));
    };
    // The first attempt is owed even to a caller whose deadline has passed
    // already, and gets one read time-out for it. Every later one ends by
    // the deadline, and none starts once it has passed.
    auto const started = std::chrono::steady_clock::now();
    // With the deadline already past, the first attempt ends 500 ms after the start; otherwise it
    // ends by the deadline.
    auto attempt_deadline = started < deadline ? deadline : started + kStreamTimeout;
    for (;;) {
        TRY(ensure_not_cancelled(cancelled));
        if (watch) {
            // A launch that has failed ends the wait with its own text instead of running on to
            // the time-out.
            if (auto failed = watch())
                return std::unexpected(std::move(*failed));
        }
        auto url = fetch_devtools_url(port, attempt_deadline);
        if (url)
            return url;
        auto const now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return timed_out(url.error());
        // The pause never runs past the deadline by design: with 30 ms left it lasts 30 ms, not
        // 80. The clock is read again afterwards, so no attempt starts too late, and the time-out
        // text carries the last attempt's error.
        std::this_thread::sleep_for(std::min<Deadline::duration>(kPollInterval, deadline - now));
        if (std::chrono::steady_clock::now() >= deadline)
            return timed_out(url.error());
        attempt_deadline = deadline;
    }
}

}

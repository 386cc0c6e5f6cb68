// The browser's DevTools address, asked of its small HTTP endpoint on the
// loopback interface ("/json/version").
//
// The request is written by hand over one TCP connection: connect within
// 250 ms, writes of at most 500 ms, at most 500 ms of silence between two
// reads, and one limit for the whole exchange (see `fetch_devtools_url`),
// so an endpoint that keeps sending a byte now and then cannot hold the
// caller past it. The address is taken
// only when it is a "ws://" address on the loopback interface and on the
// port that was asked (checked by `CdpClient::connect`). Everything runs on
// the caller's thread; nothing is kept between calls.
#pragma once

#include "desktop/chatgpt_bridge/bridge_result.h"
#include "desktop/records/result.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace desktop {

// One attempt, no retry. The whole exchange, the connect included, ends by
// `deadline` and at most `kDevtoolsProbeLimit` after it began, whichever
// comes first; a deadline that has passed already fails at once, without
// a connection. Running out of that time fails with ETIMEDOUT's words
// ("Connection timed out"). Failures of the connection are the system's
// own words, without a lead-in.
inline constexpr auto kDevtoolsProbeLimit = std::chrono::seconds(2);
Result<std::string> fetch_devtools_url(std::uint16_t port, std::optional<Deadline> deadline = std::nullopt);

// When an attempt begun at `now` gives up, by the rules above.
Deadline devtools_probe_end(std::optional<Deadline> deadline, Deadline now);

// The address in a whole "/json/version" response (head and body, as read
// up to the end of the connection or of the announced length): a 200 whose
// JSON body holds the string "webSocketDebuggerUrl". Anything else fails
// with the texts `fetch_devtools_url` fails with.
Result<std::string> devtools_url_from_response(std::string_view response);

// Whether anything accepts a connection on the port within the connect
// time-out: a browser that has closed its DevTools port no longer does,
// while one that is only slow to answer still does.
bool devtools_port_accepts(std::uint16_t port);

// The length of the head (up to and including its blank line) plus the
// value of the first usable "Content-Length" header; none while the head is
// incomplete, when it has no usable header, or when the sum overflows.
std::optional<size_t> expected_http_response_len(std::string_view received);

// Asked before every attempt of a wait for a browser just launched: the
// text to fail with at once (the browser has ended), or none.
using LaunchWatch = std::function<std::optional<std::string>()>;

// `fetch_devtools_url` every 80 ms until it answers, the query cancels, the
// watch (when given) reports a failure, or the deadline has passed. It
// returns by the deadline: every attempt ends by it, and none starts after
// it. At least one attempt is made: when the deadline has passed before
// the call, that one attempt gets one read time-out (500 ms).
Result<std::string> read_devtools_url_cancellable(std::uint16_t port, Deadline deadline, CancelQuery const& cancelled,
    LaunchWatch const& watch = {});

}

// HttpClient: HTTP(S) GET requests for downloads, streamed to a sink.
//
// One `get` is one transfer: the request goes out, redirects are followed
// as the request's policy allows (each hop checked before it is taken), the
// head of the final response is handed to the sink, then its body in the
// order it arrives. Nothing is buffered beyond one network read, so a body
// of gigabytes costs no memory. A transfer ends with an HttpError when it
// cannot connect in `connect_timeout`, when no byte arrives for
// `stall_timeout`, when it outlasts `total_timeout`, when the final head
// has not arrived within `head_timeout`, when it is cancelled,
// when a redirect is refused or when the sink refuses the head or a piece
// of the body.
//
// TLS peers are always verified (against `ca_file` when one is given,
// otherwise the system's store); there is no switch to turn that off.
// Proxies come from the usual environment variables (`https_proxy`,
// `no_proxy`, ...); loopback hosts never go through a proxy.
//
// Any thread may call `get`, several at once; each call blocks its thread
// until the transfer ends. The sink is called on that thread only.
#pragma once

#include "core/error.h"

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class RedirectPolicy : std::uint8_t {
    // A 3xx answer is the final response.
    Refuse,
    // Only to https addresses.
    HttpsOnly,
    // To https, or, for a plain http request to a loopback host (a local
    // test server), to plain http on that same host; nothing else.
    HttpsOrSameLoopbackHost,
};

struct HttpRequest {
    std::string url;
    // Further header lines, "Name: value".
    std::vector<std::string> headers;
    // Asks for the body from this byte on ("Range: bytes=N-").
    std::optional<std::uint64_t> range_start;
    std::chrono::milliseconds connect_timeout { std::chrono::seconds(10) };
    // The transfer fails when no byte arrived for this long (noticed within
    // about a second more).
    std::chrono::milliseconds stall_timeout { std::chrono::seconds(30) };
    // The whole transfer, from sending the first request to the end of the
    // last body, redirects included, may take no longer than this.
    std::optional<std::chrono::milliseconds> total_timeout;
    // From sending the first request to the end of the final response's
    // head, redirects included (noticed within about a second more): a
    // server that sends its head a byte now and then never stalls, but
    // cannot hold the request past this. The body is not counted.
    std::optional<std::chrono::milliseconds> head_timeout;
    RedirectPolicy redirects { RedirectPolicy::HttpsOnly };
    unsigned max_redirects { 10 };
    // A PEM file of certificate authorities to trust instead of the system's.
    std::optional<std::filesystem::path> ca_file;
    // Checked while the transfer runs, also while it waits for data.
    std::stop_token cancel;
};

// "Content-Range: bytes first-last/complete" (a 206) or "bytes */complete"
// (a 416); an unknown complete length is none.
struct ContentRange {
    std::optional<std::uint64_t> first;
    std::optional<std::uint64_t> last;
    std::optional<std::uint64_t> complete_length;

    bool operator==(ContentRange const&) const = default;
};

struct HttpResponseHead {
    long status { 0 };
    // Of this response's body, when the server announced it.
    std::optional<std::uint64_t> content_length;
    std::optional<ContentRange> content_range;
    // The address that answered, after redirects, as it may be shown:
    // without the user part of its authority (without_user_info).
    std::string url;
    // What the servers on the way said of the object, each as first given
    // along the redirects (a model hub names an LFS object on its redirect
    // to the storage that serves it): "X-Linked-Size", "X-Linked-Etag" and
    // "ETag", the tags as sent (quotes and all).
    std::optional<std::uint64_t> linked_size;
    std::optional<std::string> linked_etag;
    std::optional<std::string> etag;
};

class HttpBodySink {
public:
    virtual ~HttpBodySink() = default;

    // The head of the final response, before any of its body. An error
    // ends the transfer.
    virtual core::ErrorOr<void> on_head(HttpResponseHead const& head) = 0;
    // The next piece of the body; an error ends the transfer.
    virtual core::ErrorOr<void> on_data(std::string_view bytes) = 0;
};

enum class HttpFailure : std::uint8_t {
    Cancelled,
    TimedOut,
    Dns,
    Connect,
    Tls,
    RedirectRefused,
    Sink,
    Transfer,
};

// The texts name what went wrong in words a caller can match on: "timed
// out", "dns", "connect", "redirect", "cancelled"; a sink's error text is
// passed on unchanged. An address in a text never carries the user part
// of its authority.
struct HttpError {
    HttpFailure kind { HttpFailure::Transfer };
    std::string text;

    bool operator==(HttpError const&) const = default;
};

template<typename T>
using HttpResult = std::expected<T, HttpError>;

class HttpClient {
public:
    virtual ~HttpClient() = default;

    // The head of the final response (any status) once its body has been
    // delivered whole.
    virtual HttpResult<HttpResponseHead> get(HttpRequest const& request, HttpBodySink& sink) = 0;
};

struct HttpBody {
    HttpResponseHead head;
    std::string body;
};

// A small body read whole: a 2xx answer of at most `max_bytes` bytes.
// Another status fails with "HTTP {status} from {url}"; a larger body
// (announced or sent) with "response from {url} is larger than {max} bytes".
HttpResult<HttpBody> get_small_body(HttpClient& client, HttpRequest const& request, std::uint64_t max_bytes);

}

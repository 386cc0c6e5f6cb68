/*
 * Performs a GET with libcurl and streams the response into the caller's sink, following redirects
 * itself. get sets up one easy handle and a Transfer, then runs one curl_easy_perform per hop;
 * during that call libcurl calls back into the Transfer for header lines, body bytes and progress.
 * The Transfer decides there whether a response is a redirect to swallow or the one to deliver,
 * and records why it aborted. After each perform, get reads those flags: a failure goes through
 * transfer_error, a redirect through redirect_refusal before its target becomes the next URL.
 */
#include "platform/linux/curl_http_client.h"

#include "core/exception_filter.h"
#include "platform/http_response_head.h"
#include "platform/http_url.h"

#include <cstdlib>
#include <mutex>

#include <curl/curl.h>
#include <fmt/format.h>

namespace platform {

namespace {

// Large enough that a fast loopback or LAN transfer is not bound by the
// number of callbacks, small enough to stay a single read's worth.
constexpr long kReceiveBufferBytes = 512 * 1024;
constexpr char const* kUserAgent = "zorvane/0.1";

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, HeaderListDeleter>;

// Other 3xx codes, such as 304, count as final responses and reach the sink.
bool is_followed_status(long status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The environment's own list, plus the loopback names, so that a proxy
// set for the outside world never sees a local address.
std::string no_proxy_list()
{
    std::string list;
    for (char const* name : { "no_proxy", "NO_PROXY" }) {
        if (char const* value = std::getenv(name); value != nullptr && *value != '\0') {
            list = value;
            break;
        }
    }
    // libcurl reads "*" as every host only when it is the whole list, so nothing may be appended
    // to it.
    if (list == "*")
        return list;
    if (!list.empty())
        list += ',';
    return list + "localhost,127.0.0.1,::1";
}

// The state of one transfer across its hops, reached from the callbacks.
struct Transfer {
    HttpRequest const& request;
    HttpBodySink& sink;
    CURL* handle { nullptr };
    HttpResponseHead head;
    // Set by a redirect's head and cleared by the next status line; while it is set, body bytes
    // are dropped.
    bool redirecting { false };
    bool head_delivered { false };
    // This and head_late tell transfer_error which limit made should_abort stop the transfer,
    // since libcurl reports the same code for these timeouts and a cancellation.
    bool stalled { false };
    bool head_late { false };
    std::chrono::steady_clock::time_point started { std::chrono::steady_clock::now() };
    std::chrono::steady_clock::time_point last_activity { std::chrono::steady_clock::now() };
    std::optional<core::Error> sink_error;

    // Asked about once a second even while nothing arrives.
    bool should_abort()
    {
        if (request.cancel.stop_requested())
            return true;
        auto const now = std::chrono::steady_clock::now();
        // Counted from the start of the whole request, so redirects use up the same allowance;
        // once a final head is delivered the limit no longer applies.
        if (!head_delivered && request.head_timeout && now - started > *request.head_timeout) {
            head_late = true;
            return true;
        }
        // Headers, body bytes and the start of a hop reset this clock, so a slow but steady
        // transfer is not cut off here.
        if (now - last_activity > request.stall_timeout) {
            stalled = true;
            return true;
        }
        return false;
    }

    // One header line; the empty line ends a response's head.
    bool on_header(std::string_view line)
    {
        last_activity = std::chrono::steady_clock::now();
        switch (read_head_line(head, line)) {
        case HeadLine::Status:
            redirecting = false;
            return true;
        case HeadLine::Field:
            return true;
        case HeadLine::End:
            return end_of_head();
        }
        return true;
    }

    bool end_of_head()
    {
        // An interim response such as 100 precedes the real one; delivering it would give the sink
        // two heads.
        if (head.status >= 100 && head.status < 200)
            return true;
        if (request.redirects != RedirectPolicy::Refuse && is_followed_status(head.status)) {
            redirecting = true;
            return true;
        }
        head_delivered = true;
        if (auto accepted = sink.on_head(head); !accepted) {
            sink_error = std::move(accepted).error();
            return false;
        }
        return true;
    }

    bool on_body(std::string_view bytes)
    {
        last_activity = std::chrono::steady_clock::now();
        if (redirecting)
            return true;
        if (!head_delivered)
            return false;
        if (auto accepted = sink.on_data(bytes); !accepted) {
            sink_error = std::move(accepted).error();
            return false;
        }
        return true;
    }
};

// A return other than the byte count makes libcurl fail with CURLE_WRITE_ERROR. An exception must
// not unwind through libcurl's C frames, so the work runs inside run_logged, with 0 as the failure
// value.
size_t header_callback(char* data, size_t size, size_t count, void* user)
{
    auto const bytes = size * count;
    return core::run_logged("http header callback", size_t { 0 }, [&] {
        auto& transfer = *static_cast<Transfer*>(user);
        return transfer.on_header(std::string_view(data, bytes)) ? bytes : size_t { 0 };
    });
}

size_t write_callback(char* data, size_t size, size_t count, void* user)
{
    auto const bytes = size * count;
    // 0 would equal the count for an empty chunk and pass as success, which CURL_WRITEFUNC_ERROR
    // cannot.
    return core::run_logged("http body callback", size_t { CURL_WRITEFUNC_ERROR }, [&] {
        auto& transfer = *static_cast<Transfer*>(user);
        return transfer.on_body(std::string_view(data, bytes)) ? bytes : size_t { CURL_WRITEFUNC_ERROR };
    });
}

int progress_callback(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return core::run_logged("http progress callback", 1, [&] {
        auto& transfer = *static_cast<Transfer*>(user);
        return transfer.should_abort() ? 1 : 0;
    });
}

HttpError error(HttpFailure kind, std::string text)
{
    return HttpError { .kind = kind, .text = std::move(text) };
}

HttpError transfer_error(CURLcode code, Transfer const& transfer, char const* detail_buffer)
{
    // libcurl does not fill the buffer for every error; the code's general text is used then.
    std::string detail = detail_buffer[0] != '\0' ? std::string(trim_http_text(detail_buffer)) : curl_easy_strerror(code);
    switch (code) {
    case CURLE_ABORTED_BY_CALLBACK:
        if (transfer.head_late)
            return error(HttpFailure::TimedOut, fmt::format("timed out: no response head within {} ms", transfer.request.head_timeout->count()));
        if (transfer.stalled)
            return error(HttpFailure::TimedOut, fmt::format("timed out: no data arrived for {} ms", transfer.request.stall_timeout.count()));
        return error(HttpFailure::Cancelled, "cancelled");
    case CURLE_WRITE_ERROR:
        if (transfer.sink_error)
            return error(HttpFailure::Sink, transfer.sink_error->text());
        // A callback can also fail without a sink error, as for body bytes with no delivered head.
        return error(HttpFailure::Transfer, detail);
    case CURLE_OPERATION_TIMEDOUT:
        return error(HttpFailure::TimedOut, fmt::format("timed out: {}", detail));
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return error(HttpFailure::Dns, fmt::format("dns lookup failed: {}", detail));
    case CURLE_COULDNT_CONNECT:
        return error(HttpFailure::Connect, fmt::format("could not connect: {}", detail));
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ISSUER_ERROR:
        return error(HttpFailure::Tls, fmt::format("TLS failure: {}", detail));
    default:
        return error(HttpFailure::Transfer, detail);
    }
}

// An empty result means the target may be contacted. https passes from anywhere; plain http passes
// only under HttpsOrSameLoopbackHost and only between equal loopback hosts, both on http, so a
// step down from https to http on localhost is refused. A target that cannot be parsed is refused
// too.
std::optional<HttpError> redirect_refusal(HttpRequest const& request, std::string_view from, std::string_view to)
{
    auto target = parse_url_origin(to);
    if (target && target->scheme == "https")
        return std::nullopt;
    if (target && request.redirects == RedirectPolicy::HttpsOrSameLoopbackHost && target->scheme == "http") {
        auto origin = parse_url_origin(from);
        if (origin && origin->scheme == "http" && origin->host == target->host && is_loopback_host(target->host))
            return std::nullopt;
    }
    return error(HttpFailure::RedirectRefused, fmt::format("redirect to {} refused: only https is followed", without_user_info(to)));
}

// curl_easy_setopt is variadic and cannot convert its argument, so numbers must arrive as the type
// the option reads; hence 1L and the casts to long in get.
template<typename Value>
bool set(CURL* handle, CURLoption option, Value value)
{
    return curl_easy_setopt(handle, option, value) == CURLE_OK;
}

}

core::ErrorOr<std::shared_ptr<CurlHttpClient>> CurlHttpClient::create()
{
    // The result is static so that later calls see the first outcome; a failed initialisation is
    // not tried again.
    static std::once_flag once;
    static CURLcode init_result = CURLE_OK;
    std::call_once(once, [] { init_result = curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (init_result != CURLE_OK)
        return std::unexpected(core::Error::message(fmt::format("libcurl: {}", curl_easy_strerror(init_result))));
    return std::shared_ptr<CurlHttpClient>(new CurlHttpClient());
}

HttpResult<HttpResponseHead> CurlHttpClient::get(HttpRequest const& request, HttpBodySink& sink)
{
    EasyHandle handle(curl_easy_init());
    if (!handle)
        return std::unexpected(error(HttpFailure::Transfer, "libcurl could not create a transfer"));

    HeaderList headers;
    for (auto const& line : request.headers) {
        // Append returns the list's head, or null with the old list intact. The old pointer is
        // released only after the null check, and before the reset, which would otherwise free the
        // list it is about to keep.
        auto* appended = curl_slist_append(headers.get(), line.c_str());
        if (appended == nullptr)
            return std::unexpected(error(HttpFailure::Transfer, "libcurl could not hold the request headers"));
        (void)headers.release();
        headers.reset(appended);
    }

    // libcurl keeps plain pointers to this, the error buffer and the header list, so all three
    // must last through every hop.
    Transfer transfer { .request = request, .sink = sink, .handle = handle.get() };
    char detail[CURL_ERROR_SIZE] = {};
    auto const range = request.range_start ? fmt::format("{}-", *request.range_start) : std::string();
    auto const no_proxy = no_proxy_list();
    auto const ca_file = request.ca_file ? request.ca_file->string() : std::string();

    CURL* h = handle.get();
    // The chain stops at the first refused option. NOPROGRESS must be 0, or progress_callback is
    // not called and cancelling, the head limit and the stall limit have no effect during a
    // transfer. A range_start of 100 becomes "100-", from byte 100 to the end.
    bool configured = set(h, CURLOPT_NOSIGNAL, 1L)
        && set(h, CURLOPT_PROTOCOLS_STR, "http,https")
        && set(h, CURLOPT_FOLLOWLOCATION, 0L)
        && set(h, CURLOPT_USERAGENT, kUserAgent)
        && set(h, CURLOPT_ERRORBUFFER, detail)
        && set(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout.count()))
        && set(h, CURLOPT_SSL_VERIFYPEER, 1L)
        && set(h, CURLOPT_SSL_VERIFYHOST, 2L)
        && set(h, CURLOPT_NOPROXY, no_proxy.c_str())
        && set(h, CURLOPT_BUFFERSIZE, kReceiveBufferBytes)
        && set(h, CURLOPT_HEADERFUNCTION, header_callback)
        && set(h, CURLOPT_HEADERDATA, &transfer)
        && set(h, CURLOPT_WRITEFUNCTION, write_callback)
        && set(h, CURLOPT_WRITEDATA, &transfer)
        && set(h, CURLOPT_XFERINFOFUNCTION, progress_callback)
        && set(h, CURLOPT_XFERINFODATA, &transfer)
        && set(h, CURLOPT_NOPROGRESS, 0L)
        && (!headers || set(h, CURLOPT_HTTPHEADER, headers.get()))
        && (range.empty() || set(h, CURLOPT_RANGE, range.c_str()))
        && (ca_file.empty() || set(h, CURLOPT_CAINFO, ca_file.c_str()));
    if (!configured)
        return std::unexpected(error(HttpFailure::Transfer, "libcurl refused the transfer settings"));

    auto const started = std::chrono::steady_clock::now();
    transfer.started = started;
    std::string url = request.url;
    for (unsigned hop = 0;; ++hop) {
        if (request.cancel.stop_requested())
            return std::unexpected(error(HttpFailure::Cancelled, "cancelled"));
        if (request.total_timeout) {
            // libcurl's limit counts one hop; what is left of the whole.
            auto const left = *request.total_timeout - std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
            // With 30000 ms in total and 12000 gone, the next hop gets 18000. Nothing left must
            // end here, since libcurl takes a timeout of 0 as no limit.
            if (left.count() <= 0)
                return std::unexpected(error(HttpFailure::TimedOut, fmt::format("timed out: the request took longer than {} ms", request.total_timeout->count())));
            if (!set(h, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count())))
                return std::unexpected(error(HttpFailure::Transfer, "libcurl refused the transfer settings"));
        }
        if (!set(h, CURLOPT_URL, url.c_str()))
            return std::unexpected(error(HttpFailure::Transfer, fmt::format("unusable address {}", without_user_info(url))));
        transfer.head.url = without_user_info(url);
        transfer.last_activity = std::chrono::steady_clock::now();
        detail[0] = '\0';
        auto const code = curl_easy_perform(h);
        if (code != CURLE_OK)
            return std::unexpected(transfer_error(code, transfer, detail));
        if (!transfer.redirecting) {
            if (!transfer.head_delivered)
                return std::unexpected(error(HttpFailure::Transfer, fmt::format("no response from {}", transfer.head.url)));
            return transfer.head;
        }
        char* next = nullptr;
        if (curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &next) != CURLE_OK || next == nullptr)
            return std::unexpected(error(HttpFailure::Transfer, fmt::format("HTTP {} from {} without a usable Location", transfer.head.status, transfer.head.url)));
        // The string belongs to the handle, so it is copied before the handle is used again.
        // libcurl has already resolved a relative Location against the current URL.
        std::string target(next);
        if (auto refusal = redirect_refusal(request, url, target))
            return std::unexpected(std::move(*refusal));
        // With max_redirects 3, hops 0, 1 and 2 may redirect and a redirect from hop 3 is refused;
        // with 0, the first one is.
        if (hop + 1 > request.max_redirects)
            return std::unexpected(error(HttpFailure::RedirectRefused, fmt::format("more than {} redirects from {}", request.max_redirects, without_user_info(request.url))));
        url = std::move(target);
    }
}

}

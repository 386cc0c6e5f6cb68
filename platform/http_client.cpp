#include "platform/http_client.h"

#include "platform/http_url.h"

#include <fmt/format.h>

namespace platform {

namespace {

class SmallBodySink final : public HttpBodySink {
public:
    SmallBodySink(std::string_view url, std::uint64_t max_bytes)
        : m_url(without_user_info(url))
        , m_max_bytes(max_bytes)
    {
    }

    core::ErrorOr<void> on_head(HttpResponseHead const& head) override
    {
        if (head.status < 200 || head.status > 299)
            return std::unexpected(core::Error::message(fmt::format("HTTP {} from {}", head.status, head.url)));
        if (head.content_length && *head.content_length > m_max_bytes)
            return too_large(head.url);
        m_answered_url = head.url;
        return {};
    }

    core::ErrorOr<void> on_data(std::string_view bytes) override
    {
        if (bytes.size() > m_max_bytes - m_body.size())
            return too_large(m_answered_url);
        m_body.append(bytes);
        return {};
    }

    std::string take_body() { return std::move(m_body); }

private:
    std::unexpected<core::Error> too_large(std::string const& url) const
    {
        return std::unexpected(core::Error::message(fmt::format("response from {} is larger than {} bytes", url.empty() ? m_url : url, m_max_bytes)));
    }

    std::string m_url;
    std::string m_answered_url;
    std::uint64_t m_max_bytes;
    std::string m_body;
};

}

HttpResult<HttpBody> get_small_body(HttpClient& client, HttpRequest const& request, std::uint64_t max_bytes)
{
    SmallBodySink sink(request.url, max_bytes);
    auto head = TRY(client.get(request, sink));
    return HttpBody { .head = std::move(head), .body = sink.take_body() };
}

}

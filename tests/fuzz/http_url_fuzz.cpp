// Any bytes as web addresses: the first line as an address given to the
// origin parser (as a redirect target or a hub endpoint), the next four
// lines as the repository owner and name, the revision and the file of a
// hub download.
//
// An origin that parses has a lower-case scheme and a non-empty host
// without its brackets; on an address as libcurl writes it (how a
// redirect target reaches the parser) it agrees with libcurl on scheme,
// host and port, so a check of the origin holds for the host the transfer
// really goes to. The address as shown (without_user_info) carries no
// user name or password that libcurl would read from it and names the
// same origin. A loopback host is one of the documented forms. A
// component is percent-encoded into unreserved bytes and %XX only and
// decodes back to itself, and a hub address built from any parts keeps
// the endpoint's origin and has exactly the five path segments after it.
#include "core/text.h"
#include "platform/http_url.h"
#include "platform/model_hub.h"
#include "tests/fuzz/fuzz_check.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

using platform::UrlOrigin;

bool is_unreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
}

int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::optional<std::string> percent_decode(std::string_view encoded)
{
    std::string out;
    for (size_t i = 0; i < encoded.size(); ++i) {
        auto const c = static_cast<unsigned char>(encoded[i]);
        if (c != '%') {
            if (!is_unreserved(c))
                return std::nullopt;
            out.push_back(static_cast<char>(c));
            continue;
        }
        if (i + 2 >= encoded.size())
            return std::nullopt;
        int const high = hex_value(encoded[i + 1]);
        int const low = hex_value(encoded[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return out;
}

void check_component(std::string_view component)
{
    auto const encoded = platform::percent_encode_component(component);
    auto const decoded = percent_decode(encoded);
    fuzz::check(decoded && *decoded == component);
}

void check_loopback(std::string const& host)
{
    if (!platform::is_loopback_host(host))
        return;
    if (host == "localhost" || host == "::1")
        return;
    in_addr address {};
    // Four decimal parts of at most 255 in 127.0.0.0/8 (leading zeros
    // allowed, which inet_pton refuses, so they are dropped first).
    std::string normal;
    std::string_view rest = host;
    for (;;) {
        auto const dot = rest.find('.');
        auto piece = rest.substr(0, dot);
        while (piece.size() > 1 && piece.front() == '0')
            piece.remove_prefix(1);
        normal.append(piece);
        if (dot == std::string_view::npos)
            break;
        normal.push_back('.');
        rest.remove_prefix(dot + 1);
    }
    fuzz::check(::inet_pton(AF_INET, normal.c_str(), &address) == 1);
    fuzz::check((ntohl(address.s_addr) >> 24) == 127);
}

// Every %XX (either case) decoded, anything else kept.
std::string loose_decode(std::string_view text)
{
    auto const value = [](char c) {
        c = core::ascii_to_lower(c);
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    };
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && value(text[i + 1]) >= 0 && value(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(value(text[i + 1]) * 16 + value(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

struct CurlUrl {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

std::optional<std::string> curl_part(CURLU* url, CURLUPart part)
{
    char* value = nullptr;
    if (curl_url_get(url, part, &value, 0) != CURLUE_OK || value == nullptr)
        return std::nullopt;
    std::string text(value);
    curl_free(value);
    return text;
}

std::string lower(std::string text)
{
    for (auto& c : text)
        c = core::ascii_to_lower(c);
    return text;
}

// The origin libcurl sees in `address`, and the address as libcurl writes
// it back, when it reads it as an absolute http or https address.
void check_against_curl(std::string const& address)
{
    std::unique_ptr<CURLU, CurlUrl> url(curl_url());
    fuzz::check(url != nullptr);
    if (curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK)
        return;
    auto const scheme = curl_part(url.get(), CURLUPART_SCHEME);
    auto host = curl_part(url.get(), CURLUPART_HOST);
    auto const written = curl_part(url.get(), CURLUPART_URL);
    if (!scheme || !host || !written || (*scheme != "http" && *scheme != "https"))
        return;
    if (host->starts_with('[') && host->ends_with(']'))
        *host = host->substr(1, host->size() - 2);
    auto const port = curl_part(url.get(), CURLUPART_PORT);

    auto const ours = platform::parse_url_origin(*written);
    fuzz::check(ours.has_value());
    fuzz::check(ours->scheme == lower(*scheme));
    // libcurl writes a host's "%" and other odd bytes percent-encoded and
    // answers the host itself decoded.
    fuzz::check(lower(loose_decode(ours->host)) == lower(*host));
    if (platform::is_loopback_host(ours->host))
        fuzz::check(platform::is_loopback_host(*host));
    fuzz::check(ours->port.has_value() == port.has_value());
    if (port)
        fuzz::check(std::to_string(*ours->port) == *port);
}

void check_shown(std::string const& address)
{
    auto const shown = platform::without_user_info(address);
    fuzz::check(platform::parse_url_origin(shown) == platform::parse_url_origin(address));
    std::unique_ptr<CURLU, CurlUrl> url(curl_url());
    fuzz::check(url != nullptr);
    if (curl_url_set(url.get(), CURLUPART_URL, shown.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return;
    fuzz::check(!curl_part(url.get(), CURLUPART_USER) && !curl_part(url.get(), CURLUPART_PASSWORD));
}

void check_origin(std::string const& address)
{
    check_shown(address);
    auto const origin = platform::parse_url_origin(address);
    if (!origin)
        return;
    fuzz::check(!origin->scheme.empty() && lower(origin->scheme) == origin->scheme);
    fuzz::check(!origin->host.empty() && lower(origin->host) == origin->host);
    fuzz::check(origin->host.find_first_of("/?#@") == std::string::npos);
    check_loopback(origin->host);
    check_against_curl(address);
}

class NoHttp final : public platform::HttpClient {
public:
    platform::HttpResult<platform::HttpResponseHead> get(platform::HttpRequest const&, platform::HttpBodySink&) override
    {
        return std::unexpected(platform::HttpError { platform::HttpFailure::Connect, "could not connect" });
    }
};

void check_hub_address(std::string const& endpoint, std::vector<std::string_view> const& parts)
{
    if (endpoint.find_first_of("?#") != std::string::npos)
        return;
    auto client = platform::ModelHubClient::create(std::make_shared<NoHttp>(), platform::HubClientSettings { .endpoint = endpoint });
    if (!client)
        return;
    auto const& base = client->settings().endpoint;
    auto const address = client->file_url(parts[0], parts[1], parts[2], parts[3]);
    fuzz::check(address.starts_with(base + "/"));
    fuzz::check(platform::parse_url_origin(address) == platform::parse_url_origin(base));
    std::string_view path = std::string_view(address).substr(base.size() + 1);
    std::vector<std::string_view> segments;
    for (size_t slash; (slash = path.find('/')) != std::string_view::npos; path.remove_prefix(slash + 1))
        segments.push_back(path.substr(0, slash));
    segments.push_back(path);
    fuzz::check(segments.size() == 5 && segments[2] == "resolve");
    std::vector<std::string_view> const expected { parts[0], parts[1], parts[2], parts[3] };
    size_t const indices[] = { 0, 1, 3, 4 };
    for (size_t i = 0; i < 4; ++i) {
        auto const decoded = percent_decode(segments[indices[i]]);
        fuzz::check(decoded && *decoded == expected[i]);
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::string_view text(reinterpret_cast<char const*>(data), size);
    std::vector<std::string_view> lines;
    while (lines.size() < 5) {
        auto const newline = text.find('\n');
        lines.push_back(text.substr(0, newline));
        if (newline == std::string_view::npos)
            break;
        text.remove_prefix(newline + 1);
    }
    lines.resize(5);
    std::string const address(lines[0]);

    check_origin(address);
    for (auto const& part : lines)
        check_component(part);
    check_hub_address(address, { lines[1], lines[2], lines[3], lines[4] });
    return 0;
}

#include "platform/http_url.h"

#include "core/text.h"

#include <charconv>

namespace platform {

namespace {

bool is_unreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
}

std::string lower_ascii(std::string_view text)
{
    std::string out(text);
    for (auto& c : out)
        c = core::ascii_to_lower(c);
    return out;
}

bool is_scheme(std::string_view scheme)
{
    if (scheme.empty())
        return false;
    for (size_t i = 0; i < scheme.size(); ++i) {
        auto c = static_cast<unsigned char>(scheme[i]);
        bool alpha = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        if (!alpha && (i == 0 || !other))
            return false;
    }
    return true;
}

}

std::string percent_encode_component(std::string_view component)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(component.size());
    for (unsigned char c : component) {
        if (is_unreserved(c)) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
        }
    }
    return out;
}

std::optional<UrlOrigin> parse_url_origin(std::string_view url)
{
    auto const colon = url.find("://");
    if (colon == std::string_view::npos || !is_scheme(url.substr(0, colon)))
        return std::nullopt;
    UrlOrigin origin { .scheme = lower_ascii(url.substr(0, colon)) };
    auto rest = url.substr(colon + 3);
    auto authority = rest.substr(0, rest.find_first_of("/?#"));
    if (auto at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);

    std::string_view host;
    std::string_view port;
    if (authority.starts_with('[')) {
        auto close = authority.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        host = authority.substr(1, close - 1);
        auto after = authority.substr(close + 1);
        if (!after.empty()) {
            if (!after.starts_with(':'))
                return std::nullopt;
            port = after.substr(1);
        }
    } else {
        auto port_colon = authority.rfind(':');
        host = authority.substr(0, port_colon);
        if (port_colon != std::string_view::npos)
            port = authority.substr(port_colon + 1);
    }
    if (host.empty())
        return std::nullopt;
    origin.host = lower_ascii(host);
    if (!port.empty()) {
        std::uint16_t value = 0;
        auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
        if (error != std::errc() || end != port.data() + port.size())
            return std::nullopt;
        origin.port = value;
    }
    return origin;
}

bool is_loopback_host(std::string_view host)
{
    if (host == "localhost" || host == "::1")
        return true;
    if (!host.starts_with("127."))
        return false;
    // Four decimal parts of at most 255 each.
    int parts = 0;
    while (!host.empty()) {
        auto dot = host.find('.');
        auto part = host.substr(0, dot);
        unsigned value = 0;
        auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
        if (part.empty() || error != std::errc() || end != part.data() + part.size() || value > 255)
            return false;
        ++parts;
        if (dot == std::string_view::npos)
            break;
        host.remove_prefix(dot + 1);
        if (host.empty())
            return false;
    }
    return parts == 4;
}

}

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

std::string without_user_info(std::string_view url)
{
    size_t authority_begin = 0;
    if (auto const colon = url.find("://"); colon != std::string_view::npos && is_scheme(url.substr(0, colon)))
        authority_begin = colon + 3;
    else if (url.starts_with("//"))
        authority_begin = 2;
    auto const authority = url.substr(authority_begin, url.find_first_of("/?#", authority_begin) - authority_begin);
    auto const at = authority.rfind('@');
    if (at == std::string_view::npos)
        return std::string(url);
    std::string shown(url.substr(0, authority_begin));
    shown.append(url.substr(authority_begin + at + 1));
    return shown;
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

std::optional<std::uint16_t> effective_port(UrlOrigin const& origin)
{
    if (origin.port)
        return origin.port;
    if (origin.scheme == "https")
        return 443;
    if (origin.scheme == "http")
        return 80;
    return std::nullopt;
}

namespace {

// "%2e" -> ".", "%2f" -> "/", "%5c" and "\" -> "/"; every other byte and
// escape as written.
std::string decode_dots_and_separators(std::string_view path)
{
    std::string out;
    out.reserve(path.size());
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] == '%' && i + 2 < path.size()) {
            auto const code = lower_ascii(path.substr(i + 1, 2));
            if (code == "2e" || code == "2f" || code == "5c") {
                out.push_back(code == "2e" ? '.' : '/');
                i += 2;
                continue;
            }
        }
        out.push_back(path[i] == '\\' ? '/' : path[i]);
    }
    return out;
}

// RFC 3986, 5.2.4, on a path that begins with "/".
std::string remove_dot_segments(std::string_view input)
{
    std::string output;
    while (!input.empty()) {
        if (input.starts_with("../")) {
            input.remove_prefix(3);
        } else if (input.starts_with("./")) {
            input.remove_prefix(2);
        } else if (input.starts_with("/./")) {
            input.remove_prefix(2);
        } else if (input == "/.") {
            input = "/";
        } else if (input.starts_with("/../") || input == "/..") {
            input = input.size() == 3 ? std::string_view("/") : input.substr(3);
            auto const last = output.rfind('/');
            output.erase(last == std::string::npos ? 0 : last);
        } else if (input == "." || input == "..") {
            input = {};
        } else {
            auto const next = input.find('/', 1);
            auto const segment = input.substr(0, next);
            output += segment;
            input.remove_prefix(segment.size());
        }
    }
    return output;
}

}

std::optional<std::string> normalised_url_path(std::string_view url)
{
    if (!parse_url_origin(url))
        return std::nullopt;
    auto rest = url.substr(url.find("://") + 3);
    auto const authority_end = rest.find_first_of("/?#");
    if (authority_end == std::string_view::npos || rest[authority_end] != '/')
        return std::string("/");
    auto path = rest.substr(authority_end);
    path = path.substr(0, path.find_first_of("?#"));
    auto const normalised = remove_dot_segments(decode_dots_and_separators(path));
    return normalised.empty() ? std::string("/") : normalised;
}

bool is_path_within(std::string_view path, std::string_view base)
{
    if (!path.starts_with(base))
        return false;
    if (path.size() == base.size() || base.ends_with('/'))
        return true;
    return path[base.size()] == '/';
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

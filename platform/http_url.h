// Pieces of web addresses the download code needs: one path component
// percent-encoded, the scheme, host and port of an absolute address, and
// whether a host is this machine's loopback. Pure; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Every byte but the unreserved ones (A-Z a-z 0-9 - . _ ~) as %XX, so a
// "/" inside a component stays inside it.
std::string percent_encode_component(std::string_view component);

struct UrlOrigin {
    std::string scheme; // lower case
    std::string host;   // lower case, without the brackets of an IPv6 literal
    std::optional<std::uint16_t> port;

    bool operator==(UrlOrigin const&) const = default;
};

// "scheme://[userinfo@]host[:port][/...]"; none for anything else (a
// relative address, an empty host, a bad port).
std::optional<UrlOrigin> parse_url_origin(std::string_view url);

// "localhost", 127.0.0.0/8 and ::1.
bool is_loopback_host(std::string_view host);

}

// Pieces of web addresses the download code needs: one path component
// percent-encoded, the scheme, host and port of an absolute address, the
// path a server resolves it to, whether a host is this machine's
// loopback, and the form of an address that may be shown. Pure; any
// thread.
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

// The port an origin names, else its scheme's default (http 80, https
// 443); none for another scheme without a port.
std::optional<std::uint16_t> effective_port(UrlOrigin const& origin);

// The path of an absolute address as a server resolves it: the part after
// the authority up to "?" or "#", with percent-encoded dots and separators
// ("%2e", "%2f", "%5c", in either case) decoded, "\" read as "/", and the
// dot segments removed (RFC 3986, 5.2.4); "/" for an empty path. Reading
// more into a path than a server might is the safe side for a containment
// check. None for an address parse_url_origin does not read.
std::optional<std::string> normalised_url_path(std::string_view url);

// `path` is `base` or lies below it, compared by whole segments: "/a/b" and
// "/a/b/" hold "/a/b/c" but not "/a/bc".
bool is_path_within(std::string_view path, std::string_view base);

// The address as it may be shown, logged or kept: without the user name
// and password of its authority ("https://user:secret@host/x" becomes
// "https://host/x"). The authority is read as parse_url_origin reads it
// (after "scheme://" or "//", up to "/", "?" or "#", the user part up to
// its last "@"), so what a client would send as credentials is what goes;
// a text without a scheme is read as if its authority came first.
std::string without_user_info(std::string_view url);

// "localhost", 127.0.0.0/8 and ::1.
bool is_loopback_host(std::string_view host);

}

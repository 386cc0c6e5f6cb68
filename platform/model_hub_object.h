// What a model hub's answer says of the file it serves: its whole size and,
// for a file kept in large-file storage, its SHA-256.
//
// The size is "X-Linked-Size" when the hub gave one (it names the stored
// object on its redirect to the storage), else the whole length the
// answer itself gives (a 200's Content-Length, the complete length of a
// 206's or 416's Content-Range). The SHA-256 is the "X-Linked-Etag", else
// the "ETag", when it is 64 hexadecimal digits (quoted or not, weak or
// not); a hub's other tags (a git object id of 40 digits, a storage's own
// checksum) say nothing about the bytes we can check and are not used.
// Pure; any thread.
#pragma once

#include "platform/http_client.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct HubObject {
    std::optional<std::uint64_t> size;
    // Lower-case hex.
    std::optional<std::string> sha256;

    bool operator==(HubObject const&) const = default;
};

HubObject announced_object(HttpResponseHead const& head);

// `W/"…"`, `"…"` or bare; none unless the tag is 64 hex digits.
std::optional<std::string> sha256_from_etag(std::string_view etag);

}

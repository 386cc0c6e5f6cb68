// Reading the head of an HTTP response line by line, as a transfer library
// hands its header lines over: the status, "Content-Length",
// "Content-Range", and what the chain of redirects says of the object
// ("X-Linked-Size", "X-Linked-Etag", "ETag", each kept as first given);
// names in any ASCII case. Pure; any thread.
#pragma once

#include "platform/http_client.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

// Spaces and tabs at both ends, line breaks at the end.
std::string_view trim_http_text(std::string_view text);

// "bytes 0-99/200", "bytes 0-99/*", "bytes */200"; none for anything else
// or a range whose last byte comes before its first.
std::optional<ContentRange> parse_content_range(std::string_view value);

enum class HeadLine : std::uint8_t {
    Status, // "HTTP/..." began a new response head (the url and the object's
            // size and tags from earlier responses are kept)
    Field,  // a header field, or a line that is none
    End,    // the blank line after the fields
};

// Takes one line into `head`. A value that does not parse leaves its
// field unset.
HeadLine read_head_line(HttpResponseHead& head, std::string_view line);

}

/*
 * Turns a response head into the size and digest a download is checked against, preferring the
 * hub's linked headers to the answer's own.
 */
#include "platform/model_hub_object.h"

#include "core/text.h"

namespace platform {

namespace {

constexpr std::size_t kSha256HexDigits = 64;

bool is_hex_digit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::optional<std::uint64_t> whole_length(HttpResponseHead const& head)
{
    if (head.status == 200)
        return head.content_length;
    // A 206's Content-Length counts only the part sent, so the range's complete length is used:
    // "bytes 100-199/1000" gives 1000, not 100.
    if ((head.status == 206 || head.status == 416) && head.content_range)
        return head.content_range->complete_length;
    return std::nullopt;
}

}

std::optional<std::string> sha256_from_etag(std::string_view etag)
{
    if (etag.starts_with("W/"))
        etag.remove_prefix(2);
    if (etag.size() >= 2 && etag.front() == '"' && etag.back() == '"')
        etag = etag.substr(1, etag.size() - 2);
    if (etag.size() != kSha256HexDigits)
        return std::nullopt;
    std::string hex;
    for (char c : etag) {
        if (!is_hex_digit(c))
            return std::nullopt;
        hex.push_back(core::ascii_to_lower(c));
    }
    return hex;
}

HubObject announced_object(HttpResponseHead const& head)
{
    HubObject object { .size = head.linked_size ? head.linked_size : whole_length(head) };
    if (head.linked_etag)
        object.sha256 = sha256_from_etag(*head.linked_etag);
    // Tests the parsed digest, not the header's presence, so a linked tag that is no SHA-256 still
    // lets the ETag supply one.
    if (!object.sha256 && head.etag)
        object.sha256 = sha256_from_etag(*head.etag);
    return object;
}

}

#include "platform/http_response_head.h"

#include "core/text.h"

#include <charconv>

namespace platform {

namespace {

std::optional<std::uint64_t> parse_unsigned(std::string_view text)
{
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

}

std::string_view trim_http_text(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

std::optional<ContentRange> parse_content_range(std::string_view value)
{
    value = trim_http_text(value);
    if (!value.starts_with("bytes "))
        return std::nullopt;
    value.remove_prefix(6);
    auto slash = value.find('/');
    if (slash == std::string_view::npos)
        return std::nullopt;
    ContentRange range;
    auto span = value.substr(0, slash);
    auto complete = value.substr(slash + 1);
    if (complete != "*") {
        range.complete_length = parse_unsigned(complete);
        if (!range.complete_length)
            return std::nullopt;
    }
    if (span != "*") {
        auto dash = span.find('-');
        if (dash == std::string_view::npos)
            return std::nullopt;
        range.first = parse_unsigned(span.substr(0, dash));
        range.last = parse_unsigned(span.substr(dash + 1));
        if (!range.first || !range.last || *range.last < *range.first)
            return std::nullopt;
    }
    return range;
}

HeadLine read_head_line(HttpResponseHead& head, std::string_view line)
{
    if (line.starts_with("HTTP/")) {
        // A new response's head keeps only what the chain has said so far.
        head = HttpResponseHead {
            .url = std::move(head.url),
            .linked_size = head.linked_size,
            .linked_etag = std::move(head.linked_etag),
            .etag = std::move(head.etag),
        };
        auto space = line.find(' ');
        if (space != std::string_view::npos) {
            auto code = parse_unsigned(trim_http_text(line.substr(space + 1, 3)));
            head.status = code ? static_cast<long>(*code) : 0;
        }
        return HeadLine::Status;
    }
    auto trimmed = trim_http_text(line);
    if (trimmed.empty())
        return HeadLine::End;
    auto colon = trimmed.find(':');
    if (colon == std::string_view::npos)
        return HeadLine::Field;
    auto name = trimmed.substr(0, colon);
    auto value = trim_http_text(trimmed.substr(colon + 1));
    if (core::equals_ignoring_ascii_case(name, "content-length"))
        head.content_length = parse_unsigned(value);
    else if (core::equals_ignoring_ascii_case(name, "content-range"))
        head.content_range = parse_content_range(value);
    else if (core::equals_ignoring_ascii_case(name, "x-linked-size") && !head.linked_size)
        head.linked_size = parse_unsigned(value);
    else if (core::equals_ignoring_ascii_case(name, "x-linked-etag") && !head.linked_etag)
        head.linked_etag = std::string(value);
    else if (core::equals_ignoring_ascii_case(name, "etag") && !head.etag)
        head.etag = std::string(value);
    return HeadLine::Field;
}

}

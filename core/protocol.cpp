/*
 * Turns requests into lines and lines into responses, and words the errors of both directions.
 * Reading and judging are separate steps: `read_response_line` checks only the encoding and the
 * shape of the record, while `validate` checks the version, the id and the result/error pair.
 */
#include "core/protocol.h"

#include "core/json_writer.h"
#include "core/text.h"

#include <fmt/format.h>

namespace core {

std::string request_id(uint64_t number) { return fmt::format("{}-{}", kRequestIdPrefix, number); }

ErrorOr<std::string> write_request_line(WorkerRequest const& request)
{
    // `items()` below walks arrays as well, so the loop would not notice a wrong shape.
    if (!request.params.is_object())
        return std::unexpected(Error::message("request params must be a JSON object"));
    // Written by hand rather than through an ordered object, and into a
    // buffer sized up front, so that the audio of a stream chunk (most of
    // the line) is copied only once.
    size_t estimate = 64 + request.id.size() + request.method.size();
    // Measures top-level members only: a five-byte key adds 5 + 8 + 1000 for a string of 1000
    // bytes, but 5 + 8 + 24 for anything else. Escapes and nested values can exceed the estimate;
    // the string then grows, at the price of another copy.
    for (auto const& [key, value] : request.params.items())
        estimate += key.size() + 8 + (value.is_string() ? value.get_ref<std::string const&>().size() : 24);
    std::string line;
    line.reserve(estimate);
    line.append(fmt::format("{{\"version\":{},\"id\":", request.version));
    TRY(json::append_string_checked(line, request.id));
    line.append(",\"method\":");
    TRY(json::append_string_checked(line, request.method));
    line.append(",\"params\":");
    TRY(json::append_compact_checked(line, request.params));
    line.append("}\n");
    return line;
}

std::optional<uint32_t> ProtocolValidationError::version() const
{
    // An empty message marks the unsupported-version form. Testing the number instead would lose a
    // received version 0.
    if (m_message.empty())
        return m_version;
    return std::nullopt;
}

std::string ProtocolValidationError::text() const
{
    if (m_message.empty())
        return fmt::format("unsupported worker protocol version: {}", m_version);
    return std::string(m_message);
}

std::expected<void, ProtocolValidationError> WorkerResponse::validate() const
{
    // The first failure wins: version 2 with an empty id is reported as a version problem.
    if (version != kProtocolVersion)
        return std::unexpected(ProtocolValidationError::unsupported_version(version));
    if (id.empty())
        return std::unexpected(ProtocolValidationError::fixed(ProtocolValidationError::kEmptyId));
    if (!result && !error)
        return std::unexpected(ProtocolValidationError::fixed(ProtocolValidationError::kNeitherResultNorError));
    if (result && error)
        return std::unexpected(ProtocolValidationError::fixed(ProtocolValidationError::kBothResultAndError));
    return {};
}

std::string ResponseLineError::event_text() const
{
    if (kind == Kind::NotUtf8)
        return message;
    return fmt::format("invalid worker response JSON: {}", message);
}

std::expected<WorkerResponse, ResponseLineError> read_response_line(std::string_view line)
{
    // Runs before the parser so that bad bytes get their own kind.
    if (auto text = json::check_utf8(line); !text)
        return std::unexpected(ResponseLineError { ResponseLineError::Kind::NotUtf8, text.error().text() });
    // Only the end is trimmed, so positions in the reader's message still count from the start of
    // the line.
    auto response = json::from_utf8_text<WorkerResponse>(trim_end(line));
    if (!response)
        return std::unexpected(ResponseLineError { ResponseLineError::Kind::Unreadable, response.error().text() });
    return std::move(*response);
}

namespace protocol_detail {

ProtocolError unexpected_shape(Error const& reader_error)
{
    return { std::string(kInvalidResponseCode), fmt::format("worker result has an unexpected shape: {}", reader_error.text()), std::nullopt };
}

// Reached when `into_result` is called on a response with neither member, which `validate` would
// have refused.
ProtocolError missing_result()
{
    return { std::string(kInvalidResponseCode), "worker response did not contain a result", std::nullopt };
}

}

}

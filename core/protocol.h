// The worker protocol, version 1: the envelopes that cross the boundary to
// the recognition worker, one JSON value per line.
//
// Pure values and functions with no I/O and no shared state; any thread may
// use them. The worker client writes a request with `write_request_line`,
// hands each line of the worker's output to `read_response_line` on its
// reader thread, and judges the response with `validate` and `into_result`
// on the thread that waits for it.
//
// Guarantees: a request line is compact JSON with the keys `version`, `id`,
// `method`, `params` in this order, the parameter keys in ascending byte
// order, and one line feed at the end; text that is not UTF-8 is refused
// rather than mended, since a mended path would name another file. A
// response line is read strictly (see core/json_reader.h) and never makes
// the reader crash: any line gives a response or a message.
#pragma once

#include "core/error.h"
#include "core/json_reader.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace core {

inline constexpr uint32_t kProtocolVersion = 1;
// The worker only echoes ids back; ours read "req-1", "req-2", ...
inline constexpr std::string_view kRequestIdPrefix = "req";

std::string request_id(uint64_t number);

struct WorkerRequest {
    uint32_t version { kProtocolVersion };
    std::string id;
    std::string method;
    // An object; nlohmann::json keeps its keys sorted, which is the order
    // they go on the line.
    nlohmann::json params = nlohmann::json::object();
};

// The request as one line: compact JSON and a line feed. Fails with the
// writer's text when a string is not UTF-8, or when `params` is not an
// object.
ErrorOr<std::string> write_request_line(WorkerRequest const& request);

// The worker's error object.
struct ProtocolError {
    std::string code;
    std::string message;
    std::optional<json::JsonValue> details;

    bool operator==(ProtocolError const&) const = default;
};

// Why a response failed the envelope checks.
class ProtocolValidationError {
public:
    static constexpr std::string_view kEmptyId = "response id is empty";
    static constexpr std::string_view kBothResultAndError = "response must not contain both result and error";
    static constexpr std::string_view kNeitherResultNorError = "response must contain exactly one of result or error";

    static ProtocolValidationError fixed(std::string_view message) { return ProtocolValidationError(message, 0); }
    static ProtocolValidationError unsupported_version(uint32_t version) { return ProtocolValidationError({}, version); }

    // The version received, for the unsupported-version form.
    std::optional<uint32_t> version() const;
    // The fixed message, or "unsupported worker protocol version: {}".
    std::string text() const;

    bool operator==(ProtocolValidationError const&) const = default;

private:
    ProtocolValidationError(std::string_view message, uint32_t version)
        : m_message(message)
        , m_version(version)
    {
    }

    std::string_view m_message;
    uint32_t m_version;
};

inline constexpr std::string_view kInvalidResponseCode = "invalid_response";

struct WorkerResponse {
    uint32_t version { 0 };
    std::string id;
    // Generic values: keys in ascending byte order, the last repeat kept.
    std::optional<json::JsonValue> result;
    std::optional<ProtocolError> error;

    // The checks in their fixed order: version, id, exactly one of result
    // and error.
    std::expected<void, ProtocolValidationError> validate() const;

    // The error object unchanged, or T read from `result`, or an
    // "invalid_response" error saying why there was none.
    template<typename T>
    std::expected<T, ProtocolError> into_result() &&;

    bool operator==(WorkerResponse const&) const = default;
};

// Why a line gave no response.
struct ResponseLineError {
    enum class Kind {
        NotUtf8,     // the line is not text; the message has no position
        Unreadable,  // the reader's message, with its position
    };
    Kind kind;
    std::string message;

    // What the reader thread reports: the bare message for bytes that are
    // not text, "invalid worker response JSON: {}" otherwise.
    std::string event_text() const;
};

// One line of the worker's output (with or without its line feed): trailing
// white space is stripped, then exactly one response must remain.
std::expected<WorkerResponse, ResponseLineError> read_response_line(std::string_view line);

namespace protocol_detail {
ProtocolError unexpected_shape(Error const& reader_error);
ProtocolError missing_result();
}

template<typename T>
std::expected<T, ProtocolError> WorkerResponse::into_result() &&
{
    if (error)
        return std::unexpected(std::move(*error));
    if (!result)
        return std::unexpected(protocol_detail::missing_result());
    auto record = json::from_value<T>(*result);
    if (!record)
        return std::unexpected(protocol_detail::unexpected_shape(record.error()));
    return std::move(*record);
}

}

template<>
struct core::json::Record<core::ProtocolError> {
    static constexpr std::string_view name = "ProtocolError";
    static constexpr auto fields = std::tuple {
        json::field("code", &ProtocolError::code),
        json::field("message", &ProtocolError::message),
        json::field("details", &ProtocolError::details),
    };
};

template<>
struct core::json::Record<core::WorkerResponse> {
    static constexpr std::string_view name = "WorkerResponse";
    static constexpr auto fields = std::tuple {
        json::field("version", &WorkerResponse::version),
        json::field("id", &WorkerResponse::id),
        json::field("result", &WorkerResponse::result),
        json::field("error", &WorkerResponse::error),
    };
};

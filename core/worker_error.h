// WorkerError: the failure of every worker-client operation.
//
// One variant per way a call can fail; `text()` is the English display text
// that callers show after their Chinese lead-in and pass on unchanged. A
// plain value; any thread may use it.
#pragma once

#include <expected>
#include <string>
#include <variant>

namespace core {

class WorkerError {
public:
    struct Io {
        std::string text;
        bool operator==(Io const&) const = default;
    };
    struct Json {
        std::string text;
        bool operator==(Json const&) const = default;
    };
    struct Protocol {
        std::string text;
        bool operator==(Protocol const&) const = default;
    };
    // The worker's own error object (its details dropped).
    struct Worker {
        std::string code;
        std::string message;
        bool operator==(Worker const&) const = default;
    };
    struct Timeout {
        std::string request_id;
        bool operator==(Timeout const&) const = default;
    };
    struct WorkerExited {
        bool operator==(WorkerExited const&) const = default;
    };
    struct ResponseIdMismatch {
        std::string expected;
        std::string got;
        bool operator==(ResponseIdMismatch const&) const = default;
    };
    using Variant = std::variant<Io, Json, Protocol, Worker, Timeout, WorkerExited, ResponseIdMismatch>;

    template<typename Alternative>
    WorkerError(Alternative alternative)
        requires std::is_constructible_v<Variant, Alternative>
        : m_variant(std::move(alternative))
    {
    }

    Variant const& variant() const { return m_variant; }
    template<typename Alternative>
    bool is() const { return std::holds_alternative<Alternative>(m_variant); }
    template<typename Alternative>
    Alternative const* get_if() const { return std::get_if<Alternative>(&m_variant); }

    std::string text() const;

    bool operator==(WorkerError const&) const = default;

private:
    Variant m_variant;
};

template<typename T>
using WorkerResult = std::expected<T, WorkerError>;

}

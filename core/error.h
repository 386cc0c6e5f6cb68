// Error: the one error value of the core and platform layers.
//
// A failure that crosses a module boundary travels as `ErrorOr<T>`
// (`std::expected<T, Error>`), never as an exception. An Error either
// carries an errno value together with the name of the call that failed
// ("pipe2: Too many open files"), or a plain message. Any thread may use it.
#pragma once

#include <cerrno>
#include <expected>
#include <string>
#include <string_view>
#include <utility>

namespace core {

class Error {
public:
    static Error from_errno(int code) { return Error({}, code, {}); }
    static Error from_syscall(std::string_view syscall, int code) { return Error(std::string(syscall), code, {}); }
    static Error message(std::string text) { return Error({}, 0, std::move(text)); }

    bool is_errno() const { return m_code != 0; }
    int code() const { return m_code; }
    std::string const& syscall() const { return m_syscall; }

    // "call: strerror" for system errors, the message otherwise.
    std::string text() const;

    bool operator==(Error const&) const = default;

private:
    Error(std::string syscall, int code, std::string message)
        : m_syscall(std::move(syscall))
        , m_code(code)
        , m_message(std::move(message))
    {
    }

    std::string m_syscall;
    int m_code { 0 };
    std::string m_message;
};

template<typename T>
using ErrorOr = std::expected<T, Error>;

// Passes the error of an expected-returning expression up to the caller
// (whose return type must accept `std::unexpected<E>` of the same error
// type) and otherwise yields its value. A GNU statement expression, as g++
// and clang both accept. Works for std::expected<void, E> too.
#define TRY(expression)                                        \
    ({                                                         \
        auto&& _try_result = (expression);                     \
        if (!_try_result.has_value()) [[unlikely]]             \
            return std::unexpected(std::move(_try_result).error()); \
        std::move(_try_result).value();                        \
    })

}

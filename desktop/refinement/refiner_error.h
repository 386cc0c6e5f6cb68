// RefinerError: why a refiner could not do what it was asked.
//
// Every kind but `Timeout` carries a Chinese sentence meant for the user;
// `display_text` is the one way any caller shows the error. Only `Quota`
// changes what a refiner does next (the app-server's fallback model), and
// only `Timeout` changes what the user reads. A plain value; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace desktop {

inline constexpr char const* kRefinerTimeoutText = "等待文字整理结果超时";

class RefinerError {
public:
    enum class Kind : std::uint8_t {
        NotFound,
        Startup,
        Protocol,
        Engine,
        Quota,
        Timeout,
        InvalidText,
    };

    static RefinerError not_found(std::string message) { return { Kind::NotFound, std::move(message) }; }
    static RefinerError startup(std::string message) { return { Kind::Startup, std::move(message) }; }
    static RefinerError protocol(std::string message) { return { Kind::Protocol, std::move(message) }; }
    static RefinerError engine(std::string message) { return { Kind::Engine, std::move(message) }; }
    static RefinerError quota(std::string message) { return { Kind::Quota, std::move(message) }; }
    static RefinerError timeout() { return { Kind::Timeout, {} }; }
    static RefinerError invalid_text(std::string message) { return { Kind::InvalidText, std::move(message) }; }

    Kind kind() const { return m_kind; }
    // Empty for a timeout, which has no sentence of its own.
    std::string const& message() const { return m_message; }

    // "等待文字整理结果超时" for a timeout, the message otherwise.
    std::string display_text() const;

    bool operator==(RefinerError const&) const = default;

private:
    RefinerError(Kind kind, std::string message)
        : m_kind(kind)
        , m_message(std::move(message))
    {
    }

    Kind m_kind;
    std::string m_message;
};

}

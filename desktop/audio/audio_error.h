// AudioError: every failure of the microphone recording and of its WAV
// file, with the text the user sees.
//
// One alternative per kind; `text()` is the Chinese display text with the
// payload in its place (TooShort shows its seconds with two decimals). A
// plain value; any thread.
#pragma once

#include <string>
#include <variant>

namespace desktop {

class AudioError {
public:
    struct Config {
        std::string text;
        bool operator==(Config const&) const = default;
    };
    struct Permission {
        std::string text;
        bool operator==(Permission const&) const = default;
    };
    struct Device {
        std::string text;
        bool operator==(Device const&) const = default;
    };
    struct File {
        std::string text;
        bool operator==(File const&) const = default;
    };
    struct Empty {
        bool operator==(Empty const&) const = default;
    };
    struct TooShort {
        double seconds { 0 };
        bool operator==(TooShort const&) const = default;
    };
    struct Stream {
        std::string text;
        bool operator==(Stream const&) const = default;
    };
    using Variant = std::variant<Config, Permission, Device, File, Empty, TooShort, Stream>;

    template<typename Alternative>
    AudioError(Alternative alternative)
        requires std::is_constructible_v<Variant, Alternative>
        : m_variant(std::move(alternative))
    {
    }

    Variant const& variant() const { return m_variant; }
    template<typename Alternative>
    bool is() const { return std::holds_alternative<Alternative>(m_variant); }

    std::string text() const;

    bool operator==(AudioError const&) const = default;

private:
    Variant m_variant;
};

}

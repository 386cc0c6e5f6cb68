// UTF-8: decoding of scalar values, validation, lossy repair, encoding.
//
// Pure functions over byte strings; any thread may call them, several at
// once. Decoding follows the Unicode standard's well-formedness table
// (no overlong forms, no surrogates, nothing above U+10FFFF). An ill-formed
// sequence decodes as one U+FFFD per maximal subpart, the substitution the
// Unicode standard recommends and WHATWG, ICU and Rust's lossy conversion
// all use, so a repaired text is the same wherever it is repaired. Every
// decoding step consumes at least one byte, so loops over a text always end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

namespace core {

inline constexpr char32_t REPLACEMENT_CHARACTER = U'\uFFFD';

// One decoded scalar value: `length` bytes (1 to 4) starting at `offset`.
// An ill-formed maximal subpart has `valid` false and value U+FFFD.
struct Utf8Scalar {
    std::size_t offset { 0 };
    char32_t value { 0 };
    std::uint8_t length { 1 };
    bool valid { true };
};

// Decodes the scalar that starts at `offset` (which must be below
// text.size()). The inline part takes ASCII, by far the most common case.
Utf8Scalar decode_utf8_multibyte_at(std::string_view text, std::size_t offset);
inline Utf8Scalar decode_utf8_at(std::string_view text, std::size_t offset)
{
    auto const lead = static_cast<unsigned char>(text[offset]);
    if (lead < 0x80)
        return { .offset = offset, .value = lead, .length = 1, .valid = true };
    return decode_utf8_multibyte_at(text, offset);
}

// The length of the well-formed sequence of two to four bytes that starts
// at `offset` (whose byte must be 0x80 or above), or 0 when it is
// ill-formed. The two- and three-byte forms whose continuation bytes may
// take the whole range 80..BF, all of Chinese text among them, are checked
// here without decoding; E0, ED and the four-byte forms, whose second byte
// has a narrower range, go through the decoder.
inline std::size_t well_formed_multibyte_length(std::string_view text, std::size_t offset)
{
    auto const byte_at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    auto const is_continuation = [&](std::size_t i) { return (byte_at(i) & 0xC0) == 0x80; };
    unsigned char const lead = byte_at(offset);
    std::size_t const left = text.size() - offset;
    if (lead >= 0xC2 && lead <= 0xDF)
        return left >= 2 && is_continuation(offset + 1) ? 2 : 0;
    if (lead >= 0xE1 && lead <= 0xEF && lead != 0xED)
        return left >= 3 && is_continuation(offset + 1) && is_continuation(offset + 2) ? 3 : 0;
    Utf8Scalar const scalar = decode_utf8_multibyte_at(text, offset);
    return scalar.valid ? scalar.length : 0;
}

// Decodes the scalar that ends just before `offset` (which must be above
// 0). In valid UTF-8 this is the previous character; in ill-formed input
// a stray byte before `offset` that ends no well-formed sequence decodes as
// an invalid one-byte unit.
Utf8Scalar decode_utf8_before(std::string_view text, std::size_t offset);

// The length of the longest well-formed prefix of `text`, which is the
// offset of the first byte that starts an ill-formed sequence or the whole
// length. ASCII is checked eight bytes at a time, the rest a sequence at a
// time by well_formed_multibyte_length.
std::size_t valid_utf8_prefix_length(std::string_view text);

// The offset of the first byte that starts an ill-formed sequence, if any.
std::optional<std::size_t> find_invalid_utf8(std::string_view text);
bool is_valid_utf8(std::string_view text);

// The text with every ill-formed maximal subpart replaced by U+FFFD; a
// valid text comes back byte for byte.
std::string replace_invalid_utf8(std::string_view text);

// Appends the UTF-8 form of `scalar`; a surrogate or a value above
// U+10FFFF is appended as U+FFFD.
void append_utf8(std::string& out, char32_t scalar);

// Range over the scalars of a text, front to back:
//   for (Utf8Scalar s : Utf8Scalars(text)) ...
class Utf8Scalars {
public:
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Utf8Scalar;
        using difference_type = std::ptrdiff_t;
        using pointer = Utf8Scalar const*;
        using reference = Utf8Scalar const&;

        Iterator() = default;
        Iterator(std::string_view text, std::size_t offset)
            : m_text(text)
        {
            load(offset);
        }

        Utf8Scalar const& operator*() const { return m_current; }
        Utf8Scalar const* operator->() const { return &m_current; }
        Iterator& operator++()
        {
            load(m_current.offset + m_current.length);
            return *this;
        }
        Iterator operator++(int)
        {
            Iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(Iterator const& other) const { return m_current.offset == other.m_current.offset; }

    private:
        void load(std::size_t offset)
        {
            if (offset < m_text.size())
                m_current = decode_utf8_at(m_text, offset);
            else
                m_current = Utf8Scalar { .offset = m_text.size(), .value = 0, .length = 0, .valid = true };
        }

        std::string_view m_text;
        Utf8Scalar m_current {};
    };

    explicit Utf8Scalars(std::string_view text)
        : m_text(text)
    {
    }

    Iterator begin() const { return Iterator(m_text, 0); }
    Iterator end() const { return Iterator(m_text, m_text.size()); }

private:
    std::string_view m_text;
};

}

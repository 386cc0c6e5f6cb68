// Text helpers shared by every module: the White_Space set, trimming,
// splitting on whitespace and into lines, scalar counts and cuts, full
// Unicode lower-casing and ASCII-only case folding.
//
// Pure functions; any thread may call them, several at once. Lengths and
// cuts count Unicode scalar values. Input is expected to be UTF-8; an
// ill-formed sequence never makes a helper fail or loop: it counts as one
// character per maximal subpart (see core/utf8.h), is never whitespace and
// is carried through unchanged.
// Returned views point into the argument.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace core {

// U+0009-U+000D, U+0020, U+0085, U+00A0, U+1680, U+2000-U+200A, U+2028,
// U+2029, U+202F, U+205F, U+3000.
bool is_white_space(char32_t scalar);

// Whitespace removed at both ends, at the start only, at the end only.
std::string_view trim(std::string_view text);
std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);

// The pieces between runs of whitespace; empty pieces are dropped, so a
// text of only whitespace gives none.
std::vector<std::string_view> split_whitespace(std::string_view text);

// The same pieces one at a time, for a caller that needs no vector of them.
class WhitespacePieces {
public:
    explicit WhitespacePieces(std::string_view text)
        : m_text(text)
    {
    }

    std::optional<std::string_view> next();

private:
    std::string_view m_text;
    std::size_t m_offset { 0 };
};

std::size_t scalar_count(std::string_view text);

// The longest prefix holding at most `count` scalars (the whole text when
// it is shorter).
std::string_view first_scalars(std::string_view text, std::size_t count);

// The lines of a text: cut at each line feed; a carriage return directly
// before a line feed belongs to the break; a line feed at the very end
// starts no further line; an empty text has no lines. A carriage return
// anywhere else stays in its line.
std::vector<std::string_view> split_lines(std::string_view text);

// The same lines one at a time, for a caller that needs no vector of them
// (a text of many short lines would make the vector larger than the text).
class Lines {
public:
    explicit Lines(std::string_view text)
        : m_text(text)
    {
    }

    std::optional<std::string_view> next();

private:
    std::string_view m_text;
    std::size_t m_offset { 0 };
};

// A letter or a number as Unicode sees it: the Alphabetic property, or one
// of the number categories Nd, Nl and No (ASCII letters and digits and CJK
// ideographs count; punctuation, symbols and marks do not).
bool is_alphanumeric(char32_t scalar);

// The full Unicode lower-case mapping in the root locale (one character may
// become several: "İ" gives "i̇"; a final capital sigma becomes "ς").
std::string to_lowercase(std::string_view text);

// Folds only A-Z to a-z; every other byte compares as it is.
constexpr char ascii_to_lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

// An unsigned decimal number of at most `max`, written as Rust's integer
// parsing takes it: an optional "+", then one or more ASCII digits and
// nothing else (no blanks). None for anything else and on overflow.
std::optional<std::uint64_t> parse_unsigned_decimal(std::string_view text, std::uint64_t max = UINT64_MAX);

bool is_ascii(std::string_view text);

}

/*
 * Works through UTF-8 text as views, with a byte offset that moves on by the length of each
 * decoded scalar, so that cuts fall between scalars. Trimming and whitespace splitting share one
 * whitespace test, and the vector-returning splitters just drain the matching cursor class.
 * Lower-casing goes through ICU only when the text holds a non-ASCII byte. The cursors and the
 * returned views refer to the caller's bytes, which must outlive them.
 */
#include "core/text.h"

#include "core/utf8.h"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/stringpiece.h>
#include <unicode/uchar.h>
#include <unicode/utypes.h>

#include <algorithm>

namespace core {

bool is_white_space(char32_t scalar)
{
    // ASCII is settled first, so common text skips the switch.
    if (scalar < 0x80)
        return (scalar >= 0x09 && scalar <= 0x0D) || scalar == 0x20;
    switch (scalar) {
    case 0x0085:
    case 0x00A0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
        return true;
    default:
        return scalar >= 0x2000 && scalar <= 0x200A;
    }
}

std::string_view trim_start(std::string_view text)
{
    std::size_t offset = 0;
    while (offset < text.size()) {
        Utf8Scalar scalar = decode_utf8_at(text, offset);
        // An ill-formed sequence ends the trimming even if its decoded value would pass as
        // whitespace.
        if (!scalar.valid || !is_white_space(scalar.value))
            break;
        offset += scalar.length;
    }
    return text.substr(offset);
}

std::string_view trim_end(std::string_view text)
{
    std::size_t end = text.size();
    while (end > 0) {
        Utf8Scalar scalar = decode_utf8_before(text, end);
        if (!scalar.valid || !is_white_space(scalar.value))
            break;
        // The scalar's offset is where it starts, so it becomes the new exclusive end.
        end = scalar.offset;
    }
    return text.substr(0, end);
}

std::string_view trim(std::string_view text)
{
    return trim_end(trim_start(text));
}

// Skips whitespace, then extends the piece up to the next whitespace or the end. For " a  b" the
// first call returns "a" and stops at offset 2, the second skips to 4 and returns "b", and the
// third returns nothing.
std::optional<std::string_view> WhitespacePieces::next()
{
    auto is_space_at = [this](std::size_t offset, std::size_t& length) {
        Utf8Scalar scalar = decode_utf8_at(m_text, offset);
        // The length is set even when the answer is no, because the second loop steps over
        // non-space scalars with it.
        length = scalar.length;
        return scalar.valid && is_white_space(scalar.value);
    };
    std::size_t length = 0;
    while (m_offset < m_text.size() && is_space_at(m_offset, length))
        m_offset += length;
    if (m_offset >= m_text.size())
        return std::nullopt;
    std::size_t const start = m_offset;
    while (m_offset < m_text.size() && !is_space_at(m_offset, length))
        m_offset += length;
    return m_text.substr(start, m_offset - start);
}

std::vector<std::string_view> split_whitespace(std::string_view text)
{
    std::vector<std::string_view> pieces;
    WhitespacePieces splitter(text);
    while (auto piece = splitter.next())
        pieces.push_back(*piece);
    return pieces;
}

std::size_t scalar_count(std::string_view text)
{
    std::size_t count = 0;
    for ([[maybe_unused]] Utf8Scalar scalar : Utf8Scalars(text))
        ++count;
    return count;
}

std::string_view first_scalars(std::string_view text, std::size_t count)
{
    // end is a byte offset while taken counts scalars: "aéb" with a count of 2 stops at byte 3, as
    // "é" takes two bytes.
    std::size_t end = 0;
    for (std::size_t taken = 0; taken < count && end < text.size(); ++taken)
        end += decode_utf8_at(text, end).length;
    return text.substr(0, end);
}

// Each call returns one line and leaves the offset after its feed. "a\r\nb\n" gives "a" and moves
// to 3, then "b" and moves to 5, which is the size, so the next call returns nothing.
std::optional<std::string_view> Lines::next()
{
    if (m_offset >= m_text.size())
        return std::nullopt;
    std::size_t const start = m_offset;
    std::size_t const feed = m_text.find('\n', start);
    // The last line has no feed, so a carriage return at its end is kept.
    if (feed == std::string_view::npos) {
        m_offset = m_text.size();
        return m_text.substr(start);
    }
    m_offset = feed + 1;
    std::size_t end = feed;
    // The bound keeps an empty first line from reading the byte before the text.
    if (end > start && m_text[end - 1] == '\r')
        --end;
    return m_text.substr(start, end - start);
}

std::vector<std::string_view> split_lines(std::string_view text)
{
    std::vector<std::string_view> lines;
    Lines cursor(text);
    while (auto line = cursor.next())
        lines.push_back(*line);
    return lines;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b)
{
    // std::equal gets no end for b, so the sizes must be compared first.
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_to_lower(x) == ascii_to_lower(y); });
}

bool is_ascii(std::string_view text)
{
    // Where char is signed, bytes from 0x80 up are negative and would pass the test without the
    // cast.
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool is_alphanumeric(char32_t scalar)
{
    auto const c = static_cast<UChar32>(scalar);
    if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC))
        return true;
    // Digits such as "5" and fractions such as "½" are not Alphabetic, so their category decides.
    switch (u_charType(c)) {
    case U_DECIMAL_DIGIT_NUMBER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER:
        return true;
    default:
        return false;
    }
}

std::string to_lowercase(std::string_view text)
{
    // ASCII has no context-dependent or expanding mappings, and most keys
    // the system lower-cases are ASCII, so they skip ICU.
    if (is_ascii(text)) {
        std::string lowered(text);
        std::transform(lowered.begin(), lowered.end(), lowered.begin(), ascii_to_lower);
        return lowered;
    }
    std::string lowered;
    // Only a first guess: a mapping can lengthen the text, and the sink then grows the string.
    lowered.reserve(text.size());
    icu::StringByteSink<std::string> sink(&lowered);
    UErrorCode status = U_ZERO_ERROR;
    icu::CaseMap::utf8ToLower("", 0, icu::StringPiece(text.data(), static_cast<int32_t>(text.size())), sink, nullptr, status);
    // ICU fails here only for a text above 2 GiB or when out of memory;
    // the unlowered text is then the closest answer.
    if (U_FAILURE(status))
        return std::string(text);
    return lowered;
}

std::optional<std::uint64_t> parse_unsigned_decimal(std::string_view text, std::uint64_t max)
{
    // Just one plus is dropped: "+7" gives 7, while "+" alone and "++7" give none.
    if (text.starts_with('+'))
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        auto const digit = static_cast<std::uint64_t>(c - '0');
        if (value > (max - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

}

/*
 * Converts between UTF-8 bytes and scalar values, and checks or repairs whole texts. Decoding of
 * non-ASCII bytes, forward or backward, goes through decode_utf8_multibyte_at, which reports
 * ill-formed input in the returned scalar. Validation instead advances an offset over well-formed
 * sequences and stops at the first bad one; find_invalid_utf8 and is_valid_utf8 are derived from
 * that offset. Repair starts from it too: it copies the good prefix whole, then decodes the rest
 * and writes replacements through append_utf8.
 */
#include "core/utf8.h"

#include <cstring>

namespace core {

namespace {

bool is_continuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

}

Utf8Scalar decode_utf8_multibyte_at(std::string_view text, std::size_t offset)
{
    auto byte_at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char const lead = byte_at(offset);
    if (lead < 0x80)
        return { .offset = offset, .value = lead, .length = 1, .valid = true };

    // The ranges of the second byte differ per lead byte; they are what
    // keeps out overlong forms, surrogates and values above U+10FFFF.
    int continuation_count = 0;
    char32_t value = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        continuation_count = 1;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        continuation_count = 2;
        value = lead & 0x0F;
        // Without these limits E0 80 would begin an overlong form and ED A0 a surrogate; with them
        // both fail at the second byte.
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        continuation_count = 3;
        value = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        // Bytes 80..C1 and F5..FF start no well-formed sequence, so one byte is consumed and
        // decoding can resume at the next.
        return { .offset = offset, .value = REPLACEMENT_CHARACTER, .length = 1, .valid = false };
    }

    std::size_t next = offset + 1;
    for (int i = 0; i < continuation_count; ++i, ++next) {
        // The offending byte is not consumed: E4 B8 41 gives an invalid scalar of length 2, and 41
        // is then decoded as a plain A. The size test comes first so that a truncated sequence is
        // not read past its end.
        if (next >= text.size() || byte_at(next) < low || byte_at(next) > high) {
            auto const consumed = static_cast<std::uint8_t>(next - offset);
            return { .offset = offset, .value = REPLACEMENT_CHARACTER, .length = consumed, .valid = false };
        }
        // E4 B8 AD starts with the value 4, becomes 0x138 after B8 and 0x4E2D after AD.
        value = (value << 6) | (byte_at(next) & 0x3F);
        low = 0x80;
        high = 0xBF;
    }
    return { .offset = offset, .value = value, .length = static_cast<std::uint8_t>(next - offset), .valid = true };
}

Utf8Scalar decode_utf8_before(std::string_view text, std::size_t offset)
{
    // A sequence has at most four bytes, so the search for its lead goes back no further; near the
    // start the limit is 0, because the subtraction would wrap.
    std::size_t const earliest = offset >= 4 ? offset - 4 : 0;
    for (std::size_t start = offset; start-- > earliest;) {
        if (is_continuation(static_cast<unsigned char>(text[start])))
            continue;
        Utf8Scalar scalar = decode_utf8_at(text, start);
        // The sequence must end exactly at `offset`. For 41 80 with offset 2, the search stops at
        // 41, whose length is 1 and not 2, so 80 is reported alone as invalid.
        if (scalar.length == offset - start)
            return scalar;
        break;
    }
    return { .offset = offset - 1, .value = REPLACEMENT_CHARACTER, .length = 1, .valid = false };
}

std::size_t valid_utf8_prefix_length(std::string_view text)
{
    constexpr std::uint64_t high_bits = 0x8080808080808080ull;
    std::size_t offset = 0;
    while (offset < text.size()) {
        if (text.size() - offset >= 8) {
            std::uint64_t chunk;
            // memcpy allows the load at an unaligned offset, and the mask test gives the same
            // answer in either byte order.
            std::memcpy(&chunk, text.data() + offset, sizeof chunk);
            if (!(chunk & high_bits)) {
                offset += 8;
                continue;
            }
        }
        if (static_cast<unsigned char>(text[offset]) < 0x80) {
            ++offset;
            continue;
        }
        std::size_t const length = well_formed_multibyte_length(text, offset);
        if (length == 0)
            break;
        offset += length;
    }
    return offset;
}

std::optional<std::size_t> find_invalid_utf8(std::string_view text)
{
    std::size_t const valid = valid_utf8_prefix_length(text);
    if (valid == text.size())
        return std::nullopt;
    return valid;
}

bool is_valid_utf8(std::string_view text)
{
    return !find_invalid_utf8(text).has_value();
}

std::string replace_invalid_utf8(std::string_view text)
{
    auto first_invalid = find_invalid_utf8(text);
    if (!first_invalid)
        return std::string(text);

    std::string out;
    // A replacement takes three bytes, so a bad single byte grows the text by two; the spare 8
    // cover four of those before the string may have to reallocate.
    out.reserve(text.size() + 8);
    out.append(text.substr(0, *first_invalid));
    std::size_t offset = *first_invalid;
    while (offset < text.size()) {
        Utf8Scalar scalar = decode_utf8_at(text, offset);
        if (scalar.valid)
            out.append(text.substr(offset, scalar.length));
        else
            append_utf8(out, REPLACEMENT_CHARACTER);
        offset += scalar.length;
    }
    return out;
}

void append_utf8(std::string& out, char32_t scalar)
{
    // Replaced before the length is chosen, so U+FFFD takes the three-byte branch and is written
    // as EF BF BD.
    if ((scalar >= 0xD800 && scalar <= 0xDFFF) || scalar > 0x10FFFF)
        scalar = REPLACEMENT_CHARACTER;
    if (scalar < 0x80) {
        out.push_back(static_cast<char>(scalar));
    } else if (scalar < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (scalar >> 6)));
        out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
    } else if (scalar < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (scalar >> 12)));
        out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (scalar >> 18)));
        out.push_back(static_cast<char>(0x80 | ((scalar >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
    }
}

}

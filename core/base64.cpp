/*
 * Packs every three input bytes into a 24-bit group written as four six-bit alphabet indices; one
 * or two leftover bytes become a final padded quartet.
 */
#include "core/base64.h"

namespace core {

std::string base64_encode(std::span<unsigned char const> bytes)
{
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Rounds up to whole groups: 4 bytes reserve 6 / 3 * 4 = 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        unsigned group = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
        out += alphabet[group >> 18 & 63];
        out += alphabet[group >> 12 & 63];
        out += alphabet[group >> 6 & 63];
        out += alphabet[group & 63];
    }
    size_t left = bytes.size() - i;
    if (left == 0)
        return out;
    // Absent bytes count as zero bits: a lone 0x4D gives 0x4D0000, indices 19 and 16, hence
    // "TQ==".
    unsigned group = bytes[i] << 16 | (left == 2 ? bytes[i + 1] << 8 : 0);
    out += alphabet[group >> 18 & 63];
    out += alphabet[group >> 12 & 63];
    out += left == 2 ? alphabet[group >> 6 & 63] : '=';
    out += '=';
    return out;
}

}

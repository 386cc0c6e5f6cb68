/*
 * Checks core::base64_encode against a table of byte strings and their expected text, with empty
 * input, both padding lengths and bytes outside ASCII.
 */
#include "core/base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct EncodingCase {
    // Rows with zero bytes need an explicit length, as a plain literal would end at the first one.
    std::string bytes;
    std::string encoded;
};

TEST(Base64, StandardAlphabetWithPadding)
{
    // The test vectors of RFC 4648, section 10, and the two alphabet ends.
    EncodingCase const cases[] = {
        { "", "" },
        { "f", "Zg==" },
        { "fo", "Zm8=" },
        { "foo", "Zm9v" },
        { "foob", "Zm9vYg==" },
        { "fooba", "Zm9vYmE=" },
        { "foobar", "Zm9vYmFy" },
        { std::string("\xFB\xFF\xBF", 3), "+/+/" },
        { std::string("\x00\x00\x00", 3), "AAAA" },
    };
    for (auto const& c : cases) {
        std::vector<unsigned char> bytes(c.bytes.begin(), c.bytes.end());
        EXPECT_EQ(core::base64_encode(bytes), c.encoded) << c.bytes;
    }
}

}

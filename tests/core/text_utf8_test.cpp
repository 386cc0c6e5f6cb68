/*
 * Checks UTF-8 decoding in both directions, validation, repair and encoding. The tests share one
 * rule for ill-formed input: a maximal run of bytes that could have begun a valid sequence forms a
 * single bad unit, and other stray bytes are bad units of length one. Decoding, backward stepping
 * and repair must agree on that division, since offsets and replacement characters depend on it.
 * Validation has to report the byte where the first bad unit begins.
 */
#include "core/utf8.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// The expected units follow the order of the bytes, and together their lengths must cover the
// whole input.
struct DecodeCase {
    std::string name;
    std::string bytes;
    // Each decoded unit front to back: value, length, valid.
    std::vector<core::Utf8Scalar> units;
};

// The offset stays 0 because the table does not compare it; the test works out each offset by
// adding up the lengths before it.
core::Utf8Scalar unit(char32_t value, std::uint8_t length, bool valid = true)
{
    return { .offset = 0, .value = value, .length = length, .valid = valid };
}

// A bad unit decodes to the replacement character. The valid flag is what tells it from a real
// U+FFFD in the text.
core::Utf8Scalar bad(std::uint8_t length)
{
    return unit(core::REPLACEMENT_CHARACTER, length, false);
}

class Utf8Decode : public testing::TestWithParam<DecodeCase> { };

TEST_P(Utf8Decode, DecodesForwardAndBackward)
{
    DecodeCase const& c = GetParam();
    std::vector<core::Utf8Scalar> forward;
    for (core::Utf8Scalar s : core::Utf8Scalars(c.bytes))
        forward.push_back(s);
    // Stops here on a mismatch, because the loop below indexes both lists with the same counter.
    ASSERT_EQ(forward.size(), c.units.size());
    std::size_t offset = 0;
    for (std::size_t i = 0; i < forward.size(); ++i) {
        EXPECT_EQ(forward[i].offset, offset) << i;
        EXPECT_EQ(forward[i].value, c.units[i].value) << i;
        EXPECT_EQ(forward[i].length, c.units[i].length) << i;
        EXPECT_EQ(forward[i].valid, c.units[i].valid) << i;
        offset += forward[i].length;
    }
    // The sum of the lengths must be the size of the input, so no byte is skipped or counted
    // twice.
    EXPECT_EQ(offset, c.bytes.size());

    // Walking back over well-formed text meets the same scalars.
    if (core::is_valid_utf8(c.bytes)) {
        std::size_t end = c.bytes.size();
        // The index is unsigned, so it is tested before it is lowered, and the loop ends after 0
        // without wrapping round.
        for (std::size_t i = forward.size(); i-- > 0;) {
            core::Utf8Scalar s = core::decode_utf8_before(c.bytes, end);
            EXPECT_EQ(s.offset, forward[i].offset);
            EXPECT_EQ(s.value, forward[i].value);
            // The start of one scalar is the end of the one before it, so each call is given a
            // scalar boundary.
            end = s.offset;
        }
    }
}

// After lead ED a second byte above 9F would make a surrogate, so A0 cannot continue it and ED A0
// 80 falls into three units of one byte. E4 BD is a good beginning that lacks its third byte, so
// it is one unit of two, and the "a" after it is decoded normally. In E4 E4 BD A0 the second lead
// ends the first unit and starts a valid scalar. The "Nul" row needs the s suffix, since a plain
// literal would end at its first byte.
INSTANTIATE_TEST_SUITE_P(Table, Utf8Decode,
    testing::Values(
        DecodeCase { "Ascii", "aZ\x7f", { unit('a', 1), unit('Z', 1), unit(0x7F, 1) } },
        DecodeCase { "Nul", "\0a"s, { unit(0, 1), unit('a', 1) } },
        DecodeCase { "TwoByte", "\xC2\x85\xC3\xA9", { unit(0x85, 2), unit(0xE9, 2) } },
        DecodeCase { "Cjk", "中文", { unit(0x4E2D, 3), unit(0x6587, 3) } },
        DecodeCase { "IdeographicSpace", "\xE3\x80\x80", { unit(0x3000, 3) } },
        DecodeCase { "FourByte", "\xF0\x9F\x8C\x90\xF4\x8F\xBF\xBF", { unit(0x1F310, 4), unit(0x10FFFF, 4) } },
        DecodeCase { "StrayContinuation", "\x80\xBF" "a", { bad(1), bad(1), unit('a', 1) } },
        DecodeCase { "OverlongTwoByte", "\xC0\xAF\xC1\xBF", { bad(1), bad(1), bad(1), bad(1) } },
        DecodeCase { "OverlongThreeByte", "\xE0\x80\xAF", { bad(1), bad(1), bad(1) } },
        DecodeCase { "Surrogate", "\xED\xA0\x80", { bad(1), bad(1), bad(1) } },
        DecodeCase { "AboveMaximum", "\xF4\x90\x80\x80", { bad(1), bad(1), bad(1), bad(1) } },
        DecodeCase { "LeadF5", "\xF5\x80", { bad(1), bad(1) } },
        DecodeCase { "TruncatedThreeByte", "\xE4\xBD" "a", { bad(2), unit('a', 1) } },
        DecodeCase { "TruncatedFourByteAtEnd", "\xF0\x9F\x8C", { bad(3) } },
        DecodeCase { "LeadThenLead", "\xE4\xE4\xBD\xA0", { bad(1), unit(0x4F60, 3) } }),
    [](auto const& info) { return info.param.name; });

TEST(Utf8, FindsTheFirstInvalidByte)
{
    struct Case {
        std::string bytes;
        std::optional<std::size_t> first_invalid;
    };
    // The offset is that of the broken sequence's first byte, not of the place where it breaks
    // off: "中" fills bytes 0 to 2, so the truncated form after it is reported at 3.
    Case const cases[] = {
        { "", std::nullopt },
        { "plain ascii text longer than eight", std::nullopt },
        { "中文 and 🌐", std::nullopt },
        { "abcdefghij\xFF", 10 },
        { "中\xE4\xBD", 3 },
        { "\xED\xBF\xBF", 0 },
    };
    for (Case const& c : cases) {
        EXPECT_EQ(core::find_invalid_utf8(c.bytes), c.first_invalid) << c.bytes;
        EXPECT_EQ(core::is_valid_utf8(c.bytes), !c.first_invalid.has_value()) << c.bytes;
    }
}

// The validator checks ASCII eight bytes at a time and the common two- and
// three-byte forms without decoding: each piece sits inside clean text at
// every offset, so that it meets those paths at every alignment.
TEST(Utf8, FindsTheFirstInvalidByteAtEveryOffset)
{
    struct Case {
        std::string bytes;
        std::optional<std::size_t> first_invalid;
    };
    Case const cases[] = {
        { "\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF", std::nullopt },
        { "\xE2\x80\xA8\xE2\x80\xA9\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", std::nullopt },
        { "\x80", 0 },
        { "中\xFF", 3 },
        { "\xC3", 0 },
        { "\xE4\xB8", 0 },
        { "\xF0\x9F\x98", 0 },
        { "é\xED\xA0\x80", 2 },
        { "\xC0\xAF", 0 },
        { "\xE0\x80\xAF", 0 },
        { "\xF4\x90\x80\x80", 0 },
        { "字\xE4\xB8" "a", 3 },
    };
    std::string const clean = "abcdefghij中klmnopqrs文tuvwxyz";
    for (Case const& c : cases) {
        for (std::size_t cut = 0; cut <= clean.size(); ++cut) {
            // A byte of the form 10xxxxxx continues a character, so a cut before it would split 中
            // or 文 and make the surrounding text invalid itself. The clean text has 32 bytes;
            // leaving out these four cuts keeps 29 of the 33 positions, both ends included.
            if (cut < clean.size() && (static_cast<unsigned char>(clean[cut]) & 0xC0) == 0x80)
                continue;
            std::string const text = clean.substr(0, cut) + c.bytes + clean.substr(cut);
            // The piece's own offset moves by the length of the text before it: "中\xFF" inserted
            // at 13 must be reported at 16. A valid piece leaves the whole text valid.
            auto const expected = c.first_invalid ? std::optional(cut + *c.first_invalid) : std::nullopt;
            EXPECT_EQ(core::find_invalid_utf8(text), expected) << c.bytes << " at " << cut;
            // The valid prefix ends where the first bad sequence starts, or at the end of the text
            // if there is none.
            EXPECT_EQ(core::valid_utf8_prefix_length(text), expected.value_or(text.size())) << c.bytes << " at " << cut;
        }
    }
}

TEST(Utf8, ReplacesEachMaximalSubpartOnce)
{
    struct Case {
        std::string bytes;
        std::string repaired;
    };
    // The long row divides as F1 80 80, E1 80 and C2, three truncated forms with one replacement
    // each; then "b", a stray 80, "c", two stray bytes replaced separately, and "d". C0 can begin
    // no valid sequence, so C0 80 gives two replacements.
    Case const cases[] = {
        { "valid 中文", "valid 中文" },
        { "a\xFF" "b", "a\uFFFD" "b" },
        // The standard's own example: one U+FFFD per maximal subpart.
        { "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64", "a\uFFFD\uFFFD\uFFFD" "b\uFFFD" "c\uFFFD\uFFFD" "d" },
        { "\xE4\xBD", "\uFFFD" },
        { "\xC0\x80", "\uFFFD\uFFFD" },
    };
    for (Case const& c : cases)
        EXPECT_EQ(core::replace_invalid_utf8(c.bytes), c.repaired);
}

TEST(Utf8, DecodesBackwardOverIllFormedBytes)
{
    // The bytes divide as at forward decoding: "a" at 0, a stray 80 at 1 and the truncated E4 BD
    // at 2. From the end, the step must go back over both bytes of the truncated form at once, and
    // the next must not join the stray byte to the letter before it.
    std::string const text = "a\x80\xE4\xBD";
    core::Utf8Scalar last = core::decode_utf8_before(text, text.size());
    EXPECT_FALSE(last.valid);
    EXPECT_EQ(last.offset, 2u);
    core::Utf8Scalar stray = core::decode_utf8_before(text, 2);
    EXPECT_FALSE(stray.valid);
    EXPECT_EQ(stray.offset, 1u);
    EXPECT_EQ(core::decode_utf8_before(text, 1).value, U'a');
}

TEST(Utf8, EncodesScalars)
{
    struct Case {
        char32_t scalar;
        std::string bytes;
    };
    // The rows cover each encoded length from one to four bytes. A surrogate such as 0xD800 and a
    // value above 0x10FFFF have no UTF-8 form, so U+FFFD is appended in their place.
    Case const cases[] = {
        { U'a', "a" },
        { 0x85, "\xC2\x85" },
        { 0x3000, "\xE3\x80\x80" },
        { 0x1F310, "\xF0\x9F\x8C\x90" },
        { 0xD800, "\uFFFD" },
        { 0x110000, "\uFFFD" },
    };
    for (Case const& c : cases) {
        std::string out;
        core::append_utf8(out, c.scalar);
        EXPECT_EQ(out, c.bytes) << static_cast<std::uint32_t>(c.scalar);
    }
}

}

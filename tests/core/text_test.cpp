/*
 * Checks text helpers that work on UTF-8 strings: recognising and trimming white space, splitting
 * into words and lines, counting and cutting scalars, lower-casing and ASCII-only comparison. The
 * tests are tables of an input and its exact expected output. Many rows include ill-formed bytes,
 * which the helpers must carry through unchanged instead of dropping or replacing them. White
 * space here is a Unicode set, while line breaks are just line feeds, so the two splitters treat
 * the same character differently.
 */
#include "core/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Pieces = std::vector<std::string_view>;

TEST(Text, WhiteSpaceSetIsExactlyTheListedScalars)
{
    // The block from 0x2000 to 0x200A is sampled at both ends and in the middle; 0x200B, just past
    // it, is among the refused ones below.
    char32_t const members[] = { 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x2005, 0x200A,
        0x2028, 0x2029, 0x202F, 0x205F, 0x3000 };
    for (char32_t c : members)
        EXPECT_TRUE(core::is_white_space(c)) << std::hex << static_cast<std::uint32_t>(c);
    // Neighbours and look-alikes that are not in the set.
    char32_t const others[] = { 0x08, 0x0E, 0x1F, 0x21, 0x84, 0x86, 0x9F, 0x180E, 0x200B, 0x200C, 0x2027, 0x202A,
        0x205E, 0x2060, 0x2FFF, 0x3001, 0xFEFF, 0xFFFD, 'a', 0x4E2D };
    for (char32_t c : others)
        EXPECT_FALSE(core::is_white_space(c)) << std::hex << static_cast<std::uint32_t>(c);
}

// One input with three results: trimmed on both sides, at the start alone, and at the end alone.
struct TrimCase {
    std::string text;
    std::string both;
    std::string start;
    std::string end;
};

TEST(Text, TrimsTheWhiteSpaceSet)
{
    TrimCase const cases[] = {
        { "", "", "", "" },
        { " \t\n", "", "", "" },
        { "  a b  ", "a b", "a b  ", "  a b" },
        { "\u3000中文\u3000", "中文", "中文\u3000", "\u3000中文" },
        { "\u0085x\u00A0", "x", "x\u00A0", "\u0085x" },
        { "\u2028\u2029\u202F\u205F\u1680y\u2000\u200A", "y", "y\u2000\u200A", "\u2028\u2029\u202F\u205F\u1680y" },
        // A zero-width space and a byte-order mark are not white space.
        { "\u200Bz\uFEFF", "\u200Bz\uFEFF", "\u200Bz\uFEFF", "\u200Bz\uFEFF" },
        // Ill-formed bytes stop trimming and stay as they are.
        { " \xFF \x80 ", "\xFF \x80", "\xFF \x80 ", " \xFF \x80" },
    };
    for (TrimCase const& c : cases) {
        EXPECT_EQ(core::trim(c.text), c.both) << c.text;
        EXPECT_EQ(core::trim_start(c.text), c.start) << c.text;
        EXPECT_EQ(core::trim_end(c.text), c.end) << c.text;
    }
}

// Runs count as one separator and white space at either end adds no empty piece, so blank text
// gives an empty list. The no-break space separates words too, and an ill-formed byte stays with
// the word it touches.
TEST(Text, SplitsOnRunsOfWhiteSpace)
{
    struct Case {
        std::string text;
        Pieces pieces;
    };
    // The expected pieces are views of string literals, which live as long as the program.
    Case const cases[] = {
        { "", {} },
        { " \u3000 ", {} },
        { "a", { "a" } },
        { "  um I\t\tthink\n", { "um", "I", "think" } },
        { "我\u3000想\u00A0说", { "我", "想", "说" } },
        { "a\u0085b\u2029c", { "a", "b", "c" } },
        { "x\xFF y", { "x\xFF", "y" } },
    };
    for (Case const& c : cases)
        EXPECT_EQ(core::split_whitespace(c.text), c.pieces) << c.text;
}

TEST(Text, CountsAndCutsScalars)
{
    struct Case {
        std::string text;
        std::size_t count;
        // A limit in scalars, not bytes. Cutting "中文字" at 2 keeps six bytes, and a limit beyond
        // the end, such as 10 for "abc", keeps the whole text.
        std::size_t cut_at;
        std::string cut;
    };
    // In the last row E4 BD is a truncated three-byte form and counts once, then come the letter
    // and the lone FF, which makes 3. Cutting after one unit therefore keeps two bytes. The
    // literal is split because a hex escape would otherwise take the following "a" as another
    // digit.
    Case const cases[] = {
        { "", 0, 3, "" },
        { "abc", 3, 0, "" },
        { "abc", 3, 2, "ab" },
        { "abc", 3, 10, "abc" },
        { "中文字", 3, 2, "中文" },
        { "🌐a🌐", 3, 1, "🌐" },
        { "\u3000\u0085", 2, 1, "\u3000" },
        // Each maximal ill-formed subpart is one unit.
        { "\xE4\xBD" "a\xFF", 3, 1, "\xE4\xBD" },
    };
    for (Case const& c : cases) {
        EXPECT_EQ(core::scalar_count(c.text), c.count) << c.text;
        EXPECT_EQ(core::first_scalars(c.text, c.cut_at), c.cut) << c.text;
    }
}

// A line feed ends a line instead of separating two, so "a\n" is one line and not a line plus an
// empty one, while "\n\n" is two empty lines. Just one carriage return is taken off before a line
// feed: "a\rb\r\r\n" keeps its other two.
TEST(Text, SplitsLinesAtLineFeeds)
{
    struct Case {
        std::string text;
        Pieces lines;
    };
    Case const cases[] = {
        { "", {} },
        { "\n", { "" } },
        { "\n\n", { "", "" } },
        { "a", { "a" } },
        { "a\n", { "a" } },
        { "a\nb", { "a", "b" } },
        { "hello\r\nworld\n", { "hello", "world" } },
        { "a\n\nb\n", { "a", "", "b" } },
        { "\r\n", { "" } },
        // Only a carriage return before a line feed belongs to the break.
        { "a\r", { "a\r" } },
        { "a\rb\r\r\n", { "a\rb\r" } },
        { "第一行\n第二行", { "第一行", "第二行" } },
        // U+0085 and U+2028 are white space but no line break.
        { "a\u2028b\u0085c", { "a\u2028b\u0085c" } },
    };
    for (Case const& c : cases)
        EXPECT_EQ(core::split_lines(c.text), c.lines) << c.text;
}

// Lower-casing can change the byte length: "İ" goes from two bytes to three and "ẞ" from three to
// two, so the result cannot be written over the input in place. It also depends on context: in
// "ΣΑΣ" the first sigma becomes σ and the last ς. Ill-formed bytes are copied as they are.
TEST(Text, LowerCasesByTheFullUnicodeMapping)
{
    struct Case {
        std::string text;
        std::string lowered;
    };
    Case const cases[] = {
        { "", "" },
        { "Hello HELLO", "hello hello" },
        { "中文 ABC", "中文 abc" },
        { "ÀÉÎ", "àéî" },
        // One character becomes two.
        { "İ", "i\u0307" },
        // A capital sigma is final at the end of a word.
        { "ΣΑΣ", "σας" },
        { "ΣΑΣ ΟΔΟΣ", "σας οδος" },
        { "ＡＢＣ", "ａｂｃ" },
        { "ẞ", "ß" },
        { "\u3000", "\u3000" },
        { "A\xFF", "a\xFF" },
        { "Ä\xFF\xE4\xBD", "ä\xFF\xE4\xBD" },
    };
    for (Case const& c : cases)
        EXPECT_EQ(core::to_lowercase(c.text), c.lowered) << c.text;
}

TEST(Text, ComparesWithoutRegardToAsciiCaseOnly)
{
    struct Case {
        std::string a;
        std::string b;
        bool equal;
    };
    // "[" and "{" differ by 0x20, as do "@" and "`", which is also the distance between an
    // upper-case letter and its lower-case form. These rows fail if folding touches that bit
    // without first checking for a letter.
    Case const cases[] = {
        { "", "", true },
        { "globe", "GLOBE", true },
        { "Spoken", "sPOKEN", true },
        { "csv", "csvx", false },
        { "[", "{", false },
        { "@", "`", false },
        // Only A-Z fold: not accented or full-width letters.
        { "é", "É", false },
        { "ａ", "Ａ", false },
        { "中文", "中文", true },
    };
    for (Case const& c : cases)
        EXPECT_EQ(core::equals_ignoring_ascii_case(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_TRUE(core::is_ascii("you know"));
    // Empty text counts as ASCII, since it has no byte outside the range.
    EXPECT_TRUE(core::is_ascii(""));
    EXPECT_FALSE(core::is_ascii("um\u3000"));
}

}

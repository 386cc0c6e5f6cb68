/*
 * Pins the exact bytes of the JSON writer for floats, integers, strings, key order and layout.
 * Tables pair an input with its literal output, while a seeded loop of random doubles and a sweep
 * of string pieces reach far more cases. Written text also goes back through core::json::parse, so
 * a round-trip failure can come from the reader as well as the writer. The helper functions build
 * the sweep's inputs and expected output without calling the writer.
 */
#include "core/json_writer.h"

#include "core/json_number.h"
#include "core/json_reader.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

struct FloatCase {
    double value;
    std::string_view text;
};

void PrintTo(FloatCase const& c, std::ostream* out) { *out << c.text; }

class Floats : public testing::TestWithParam<FloatCase> { };

TEST_P(Floats, ShortestFormWithPointOrExponent)
{
    EXPECT_EQ(core::json::write_compact(json(GetParam().value)), GetParam().text);
}

// The rows fix where the plain form gives way to an exponent: 1e15 is still written with all its
// digits, while 1e16 has an exponent, and 0.00001 stays plain where 1e-7 does not. Whole numbers
// in plain form keep .0, zero keeps its sign, and a positive exponent has no plus sign. NaN and
// both infinities become null because JSON has no spelling for them.
INSTANTIATE_TEST_SUITE_P(Writer, Floats,
    testing::Values(FloatCase { 0.1, "0.1" }, FloatCase { 1.5, "1.5" }, FloatCase { 4.0, "4.0" }, FloatCase { 100.0, "100.0" },
        FloatCase { 0.0, "0.0" }, FloatCase { -0.0, "-0.0" }, FloatCase { -2.5, "-2.5" }, FloatCase { 1e15, "1000000000000000.0" },
        FloatCase { 1e16, "1e16" }, FloatCase { 1e21, "1e21" }, FloatCase { 1.25e21, "1.25e21" }, FloatCase { 123456789012345680.0, "1.2345678901234568e17" },
        FloatCase { 0.0001, "0.0001" }, FloatCase { 0.00001, "0.00001" }, FloatCase { 1e-7, "1e-7" }, FloatCase { 1.5e-7, "1.5e-7" },
        FloatCase { 5e-324, "5e-324" }, FloatCase { std::numeric_limits<double>::max(), "1.7976931348623157e308" },
        FloatCase { 2.0 / 3.0, "0.6666666666666666" },
        // Cases where a Grisu2 writer gives one digit too many.
        FloatCase { -8.48162069870304e+18, "-8.48162069870304e18" }, FloatCase { 4.1752050594835e+78, "4.1752050594835e78" },
        FloatCase { std::nan(""), "null" }, FloatCase { std::numeric_limits<double>::infinity(), "null" },
        FloatCase { -std::numeric_limits<double>::infinity(), "null" }));

TEST(Writer, FloatsReadBackExactlyAndAsFloats)
{
    // The standard fixes this engine's sequence, so seed 7 gives the same doubles on every run and
    // a failure can be repeated.
    std::mt19937_64 random(7);
    for (int i = 0; i < 200000; ++i) {
        // Taking all 64 bits as the number's representation spreads the values over the whole
        // exponent range, both signs and subnormals included.
        auto const value = std::bit_cast<double>(random());
        if (!std::isfinite(value))
            continue;
        auto const text = core::json::format_double(value);
        // The longest shortest-form double, such as -1.7976931348623157e+308, takes 24 characters,
        // so the conversion can't run out of room and its error code needs no check.
        char shortest[64];
        auto const end = std::to_chars(shortest, shortest + sizeof shortest, value, std::chars_format::scientific).ptr;
        auto const digits = std::string_view(shortest, end).substr(0, std::string_view(shortest, end).find('e'));
        auto const parsed = core::json::parse(text);
        ASSERT_TRUE(parsed) << text;
        ASSERT_EQ(parsed->kind(), core::json::JsonValue::Kind::Float) << text;
        // Comparing bits tells -0.0 from 0.0, which == on doubles would call equal.
        ASSERT_EQ(std::bit_cast<uint64_t>(*parsed->as_double()), std::bit_cast<uint64_t>(value)) << text;
        // As many significant digits as the shortest form, no more.
        auto significant = text.substr(0, text.find('e'));
        std::erase_if(significant, [](char c) { return c < '0' || c > '9'; });
        // Zeros in front only place the point: 0.00001 has become 000001 and now leaves 1. If
        // there are only zeros, the search gives npos and the erase empties the string.
        significant.erase(0, significant.find_first_not_of('0'));
        // Zeros at the end go too, since the plain form pads with them: 1000000000000000.0 and the
        // scientific 1e+15 both come down to 1.
        while (!significant.empty() && significant.back() == '0')
            significant.pop_back();
        auto expected = std::string(digits);
        std::erase_if(expected, [](char c) { return c < '0' || c > '9'; });
        while (!expected.empty() && expected.back() == '0')
            expected.pop_back();
        ASSERT_EQ(significant, expected) << text;
    }
}

TEST(Writer, IntegersAndLiterals)
{
    // UINT64_MAX and INT64_MIN are the ends of the two integer ranges. A writer that went through
    // double would round the first to 18446744073709551616.
    EXPECT_EQ(core::json::write_compact(json::array({ 0, 7, UINT64_MAX, INT64_MIN, true, false, nullptr })),
        "[0,7,18446744073709551615,-9223372036854775808,true,false,null]");
}

struct StringCase {
    std::string_view text;
    std::string_view written;
};

void PrintTo(StringCase const& c, std::ostream* out) { *out << c.written; }

class Strings : public testing::TestWithParam<StringCase> { };

TEST_P(Strings, EscapeOnlyWhatJsonRequires)
{
    auto const& c = GetParam();
    EXPECT_EQ(core::json::write_compact(json(std::string(c.text))), c.written);
}

// Where a b or c follows a hex escape the literal is split in two, because the escape would
// otherwise take in that letter as another hex digit. The row with the NUL byte gives its length
// of 4, as the view would be empty without it.
INSTANTIATE_TEST_SUITE_P(Writer, Strings,
    testing::Values(StringCase { "plain", "\"plain\"" }, StringCase { "中文 é 😀", "\"中文 é 😀\"" },
        StringCase { "\"\\/", "\"\\\"\\\\/\"" }, StringCase { "\b\t\n\f\r", "\"\\b\\t\\n\\f\\r\"" },
        StringCase { std::string_view("\0\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\"" },
        StringCase { "\xE2\x80\xA8\xEF\xBB\xBF", "\"\xE2\x80\xA8\xEF\xBB\xBF\"" },
        // Invalid UTF-8: one U+FFFD per maximal ill-formed subpart.
        StringCase { "a\xFF" "b", "\"a\xEF\xBF\xBD" "b\"" }, StringCase { "\xE4\xB8" "c", "\"\xEF\xBF\xBD" "c\"" },
        StringCase { "\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"" }, StringCase { "\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\"" },
        StringCase { "\xF0\x9F\x98", "\"\xEF\xBF\xBD\"" }));

// Pieces that a string writer must escape, replace or keep, each with the
// bytes it becomes inside the string.
struct PieceCase {
    std::string name;
    std::string bytes;
    std::string written;
    // Says whether append_string_checked must accept the bytes; the unchecked writer takes all
    // pieces.
    bool well_formed;
};

std::string const kReplacement = "\xEF\xBF\xBD";

// The count is of ill-formed subparts, not of bytes: E4 B8 is the start of a valid character and
// counts once, while C0 AF counts twice because C0 can't start any.
std::string replacements(std::size_t count)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += kReplacement;
    return text;
}

std::vector<PieceCase> tricky_pieces()
{
    using namespace std::string_literals;
    std::vector<PieceCase> pieces;
    // Every control character alone, and the neighbours of the escaped
    // ASCII bytes, which are not escaped.
    for (int c = 0; c < 0x20; ++c) {
        std::string const written = c == '\b' ? "\\b"
            : c == '\t'                       ? "\\t"
            : c == '\n'                       ? "\\n"
            : c == '\f'                       ? "\\f"
            : c == '\r'                       ? "\\r"
                                              : fmt::format("\\u{:04x}", c);
        pieces.push_back({ fmt::format("Control{:02x}", c), std::string(1, static_cast<char>(c)), written, true });
    }
    // Space follows the last control character, ! and # surround the quote, [ and ] surround the
    // backslash, and ~ comes before DEL. A range check that is off by one would escape one of
    // them.
    for (char c : std::string_view(" !#[]~"))
        pieces.push_back({ fmt::format("Plain{:02x}", c), std::string(1, c), std::string(1, c), true });
    // The s suffix on the Nul row keeps its one byte, as a plain literal would convert to an empty
    // string. The rows with a quote or line feed after a cut-off character check that the writer
    // doesn't swallow the next byte with the bad ones.
    std::vector<PieceCase> const named {
        { "Quote", "\"", "\\\"", true },
        { "Backslash", "\\", "\\\\", true },
        { "Solidus", "/", "/", true },
        { "Nul", "\0"s, "\\u0000", true },
        { "Controls", "\x01\x1f", "\\u0001\\u001f", true },
        { "ShortEscapes", "\b\t\n\f\r", "\\b\\t\\n\\f\\r", true },
        { "Delete", "\x7f", "\x7f", true },
        { "LineSeparator", "\xE2\x80\xA8", "\xE2\x80\xA8", true },
        { "ParagraphSeparator", "\xE2\x80\xA9", "\xE2\x80\xA9", true },
        { "ByteOrderMark", "\xEF\xBB\xBF", "\xEF\xBB\xBF", true },
        { "TwoByteEdges", "\xC2\x80\xDF\xBF", "\xC2\x80\xDF\xBF", true },
        { "ThreeByteEdges", "\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF", "\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF", true },
        { "FourByte", "😀\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", "😀\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", true },
        { "EscapesBetweenCharacters", "中\"文\n字\\", "中\\\"文\\n字\\\\", true },
        { "StrayContinuation", "\x80", replacements(1), false },
        { "LeadFF", "\xFF", replacements(1), false },
        { "OverlongTwoByte", "\xC0\xAF", replacements(2), false },
        { "OverlongThreeByte", "\xE0\x80\xAF", replacements(3), false },
        { "Surrogate", "\xED\xA0\x80", replacements(3), false },
        { "SurrogatePair", "\xED\xA0\xBD\xED\xB8\x80", replacements(6), false },
        { "AboveMaximum", "\xF4\x90\x80\x80", replacements(4), false },
        { "LeadF5", "\xF5\x80", replacements(2), false },
        { "TruncatedTwoByte", "\xC3", replacements(1), false },
        { "TruncatedThreeByte", "\xE4\xB8", replacements(1), false },
        { "TruncatedFourByte", "\xF0\x9F\x98", replacements(1), false },
        { "TruncatedBeforeQuote", "\xE4\xB8\"", replacements(1) + "\\\"", false },
        { "TruncatedBeforeLineFeed", "\xF0\x9F\n", replacements(1) + "\\n", false },
        { "InvalidBetweenCharacters", "中\xFF文", "中" + replacements(1) + "文", false },
    };
    pieces.insert(pieces.end(), named.begin(), named.end());
    return pieces;
}

// The front parts of a clean text that end between characters: ASCII runs
// longer and shorter than eight bytes, with Chinese characters between.
std::vector<std::string> clean_cuts(std::string const& text)
{
    std::vector<std::string> cuts;
    for (std::size_t length = 0; length <= text.size(); ++length) {
        // UTF-8 continuation bytes have the form 10xxxxxx, so a cut is made only where a character
        // starts or the text ends. For ab中c the lengths are 0, 1, 2, 5 and 6. A cut inside 中 would
        // leave bad bytes that the expected text does not allow for.
        if (length == text.size() || (static_cast<unsigned char>(text[length]) & 0xC0) != 0x80)
            cuts.push_back(text.substr(0, length));
    }
    return cuts;
}

// Each piece alone, twice in a row and inside clean text at every offset,
// so that it meets the writer's word-at-a-time scan at every alignment.
TEST(Writer, TrickyPiecesInCleanTextAtEveryOffset)
{
    auto const prefixes = clean_cuts("ab中cdefghijk文lmnopqrstu");
    auto const suffixes = clean_cuts("xyz字stuvwxyzab中rs");
    for (auto const& piece : tricky_pieces()) {
        for (auto const& prefix : prefixes) {
            for (auto const& suffix : suffixes) {
                // The doubled piece checks that nothing carries over from the first to the second:
                // E4 B8 E4 B8 must give two replacements.
                for (auto const& [text, written] : { std::pair { prefix + piece.bytes + suffix, prefix + piece.written + suffix },
                         std::pair { prefix + piece.bytes + piece.bytes + suffix, prefix + piece.written + piece.written + suffix } }) {
                    std::string const expected = "\"" + written + "\"";
                    // Starting from a bracket shows that append_string adds to the string and
                    // leaves what is there.
                    std::string out = "[";
                    core::json::append_string(out, text);
                    ASSERT_EQ(out, "[" + expected) << piece.name << " after " << prefix.size() << " bytes, before " << suffix.size();

                    std::string checked;
                    auto const result = core::json::append_string_checked(checked, text);
                    ASSERT_EQ(result.has_value(), piece.well_formed) << piece.name;
                    if (piece.well_formed) {
                        ASSERT_EQ(checked, expected) << piece.name;
                    }
                }
            }
        }
    }
}

TEST(Writer, InvalidUtf8InKeysIsReplacedToo)
{
    json value = json::object();
    value["k\xFF"] = "v";
    EXPECT_EQ(core::json::write_compact(value), "{\"k\xEF\xBF\xBD\":\"v\"}");
}

TEST(Writer, CheckedFormRefusesInvalidUtf8)
{
    EXPECT_EQ(core::json::write_compact_checked(json { { "path", "/tmp/\xFF.wav" } }).error().text(), "string is not valid UTF-8");
    json key = json::object();
    key["\xC3"] = 1;
    EXPECT_EQ(core::json::write_compact_checked(key).error().text(), "string is not valid UTF-8");
    EXPECT_EQ(core::json::write_compact_checked(ordered_json { { "a", "中" } }).value(), "{\"a\":\"中\"}");
}

TEST(Writer, KeyOrderIsTheValuesOwn)
{
    ordered_json ordered;
    ordered["zeta"] = 1;
    ordered["alpha"] = 2;
    EXPECT_EQ(core::json::write_compact(ordered), R"({"zeta":1,"alpha":2})");
    // json holds its keys in a std::map in byte order, where B (0x42) comes before a (0x61); the
    // writer follows the container and does no sorting.
    json sorted;
    sorted["zeta"] = 1;
    sorted["alpha"] = 2;
    sorted["Beta"] = 3;
    EXPECT_EQ(core::json::write_compact(sorted), R"({"Beta":3,"alpha":2,"zeta":1})");
}

TEST(Writer, IndentedLayout)
{
    ordered_json value;
    value["version"] = 1;
    value["settings"] = ordered_json { { "fillerWords", { "嗯", "um" } }, { "ratio", 0.5 } };
    value["dictionary"] = ordered_json::array();
    value["history"] = ordered_json::array({ ordered_json::object(), ordered_json { { "durationSeconds", NAN } } });
    EXPECT_EQ(core::json::write_indented(value),
        "{\n"
        "  \"version\": 1,\n"
        "  \"settings\": {\n"
        "    \"fillerWords\": [\n"
        "      \"嗯\",\n"
        "      \"um\"\n"
        "    ],\n"
        "    \"ratio\": 0.5\n"
        "  },\n"
        "  \"dictionary\": [],\n"
        "  \"history\": [\n"
        "    {},\n"
        "    {\n"
        "      \"durationSeconds\": null\n"
        "    }\n"
        "  ]\n"
        "}");
    EXPECT_EQ(core::json::write_compact(value),
        R"({"version":1,"settings":{"fillerWords":["嗯","um"],"ratio":0.5},"dictionary":[],"history":[{},{"durationSeconds":null}]})");
}

TEST(Writer, WrittenTextReadsBackAsTheSameValue)
{
    ordered_json value = { { "text", "行\n\"q\"\\\x01" }, { "numbers", { 0.1, 4.0, -3, UINT64_MAX, 1e300 } }, { "nested", { { "a", { nullptr, true } } } } };
    for (auto const& text : { core::json::write_compact(value), core::json::write_indented(value) }) {
        auto const read = core::json::parse(text);
        ASSERT_TRUE(read) << text;
        // nlohmann compares 4 and 4.0 as equal, so this check covers values and, through the
        // ordered type, key order, but not whether a number stayed a float.
        EXPECT_EQ(read->to_ordered_nlohmann(), value);
    }
}

}

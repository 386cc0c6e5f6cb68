/*
 * Checks a JSON reader from two sides: text parsed into a JsonValue, and records filled either
 * straight from text or from a value parsed beforehand. Small structs and enums, described by
 * Record and Variants specialisations, serve as targets. Tables of input and expected error text
 * run through helpers that flatten a result into one string, so a wrong success shows up as a
 * mismatch too. The text route reports line and column, the value route no position. Later tests
 * cover conversion to and from nlohmann values and the limit on nesting.
 */
#include "core/json_reader.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace {

using core::json::JsonValue;

enum class Mode {
    Fast,
    Exact,
    Careful,
};

enum class Speed {
    Standard,
    Quick,
};

struct Inner {
    std::string word;
};

// One field of every kind the reader knows.
struct Sample {
    bool flag { false };
    std::string name;
    uint32_t count { 0 };
    uint64_t total { 0 };
    // Integers are accepted too, so 2 reads as 2.0. The reverse does not hold: count refuses 1.0
    // and total refuses 3.0.
    double ratio { 0 };
    // May be absent or null, but a value of another kind is still refused with "expected a
    // string".
    std::optional<std::string> note;
    std::vector<Inner> items;
    Mode mode { Mode::Fast };
    Speed speed { Speed::Standard };
};

// Every field may be left out: absent ones keep a non-trivial initial value.
struct Defaults {
    bool flag { true };
    std::vector<std::string> words;
    uint64_t limit { 100 };
};

}

// Specialisations of core::json templates cannot be declared inside the unnamed namespace, so it
// is closed above and reopened below. The names follow the order of the enumerators: "careful" at
// index 2 reads as Mode::Careful, whose value is 2. Reordering one list without the other would
// map names to the wrong mode.
template<>
struct core::json::Variants<Mode> {
    static constexpr std::array<std::string_view, 3> names { "fast", "exact", "careful" };
};

template<>
struct core::json::Variants<Speed> {
    static constexpr std::array<std::string_view, 2> names { "standard", "quick" };
};

// An explicit specialisation has to be declared before anything instantiates Record<Inner>, and
// reading Sample::items does so.
template<>
struct core::json::Record<Inner> {
    static constexpr std::string_view name = "Inner";
    static constexpr auto fields = std::tuple { json::field("word", &Inner::word) };
};

template<>
struct core::json::Record<Sample> {
    static constexpr std::string_view name = "Sample";
    // The tuple order is the element order of the array form, and it decides which missing field
    // is named: {"flag":true} lacks several, and the message names "name", the next in line. speed
    // may be absent and may also be spelled pace; as it stands last, an array may stop after mode.
    static constexpr auto fields = std::tuple {
        json::field("flag", &Sample::flag),
        json::field("name", &Sample::name),
        json::field("count", &Sample::count),
        json::field("total", &Sample::total),
        json::field("ratio", &Sample::ratio),
        json::field("note", &Sample::note),
        json::field("items", &Sample::items),
        json::field("mode", &Sample::mode),
        json::field("speed", &Sample::speed).or_default().alias("pace"),
    };
};

template<>
struct core::json::Record<Defaults> {
    static constexpr std::string_view name = "Defaults";
    static constexpr auto fields = std::tuple {
        json::field("flag", &Defaults::flag).or_default(),
        json::field("words", &Defaults::words).or_default(),
        json::field("limit", &Defaults::limit).or_default(),
    };
    // Gives the record that reading starts from. words differs from its member initialiser, which
    // is empty, so finding "um" afterwards proves that this function was used; flag and limit
    // would look the same either way.
    static Defaults initial() { return { true, { "um" }, 100 }; }
};

namespace {

// Reads text directly into a Sample. Success gives "(read)", which no table entry expects, so an
// input accepted by mistake fails its comparison.
std::string error_of_text(std::string_view text)
{
    auto result = core::json::from_text<Sample>(text);
    return result ? std::string("(read)") : result.error().text();
}

// Takes the two-step route: parse_generic sorts the keys and keeps the last of a repeated key,
// then from_value fills the Sample. Sorting can change which error comes first compared with
// error_of_text.
std::string error_of_value(std::string_view text)
{
    auto value = core::json::parse_generic(text);
    // A syntax error gets a prefix of its own, so a malformed table entry cannot pass for a record
    // error.
    if (!value)
        return "(unparsable) " + value.error().text();
    auto result = core::json::from_value<Sample>(*value);
    return result ? std::string("(read)") : result.error().text();
}

std::string syntax_error(std::string_view text)
{
    auto result = core::json::parse(text);
    return result ? std::string("(parsed)") : result.error().text();
}

struct Case {
    std::string_view input;
    std::string_view expected;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// Failure messages then show the input.
void PrintTo(Case const& c, std::ostream* out) { *out << c.input; }

// Syntax: every message with the place where reading stopped.

class SyntaxErrors : public testing::TestWithParam<Case> { };

TEST_P(SyntaxErrors, StopWithMessageAndPosition) { EXPECT_EQ(syntax_error(GetParam().input), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(Reader, SyntaxErrors,
    testing::Values(
        Case { "", "EOF while parsing a value at line 1 column 0" },
        Case { "   ", "EOF while parsing a value at line 1 column 3" },
        Case { "x", "expected value at line 1 column 1" },
        Case { "\xEF\xBB\xBF{}", "expected value at line 1 column 1" },
        Case { "NaN", "expected value at line 1 column 1" },
        Case { "[Infinity]", "expected value at line 1 column 2" },
        Case { "-Infinity", "invalid number at line 1 column 2" },
        Case { "+1", "expected value at line 1 column 1" },
        Case { ".5", "expected value at line 1 column 1" },
        Case { "01", "invalid number at line 1 column 2" },
        Case { "1.", "EOF while parsing a value at line 1 column 2" },
        Case { "1.x", "invalid number at line 1 column 3" },
        Case { "1e", "EOF while parsing a value at line 1 column 2" },
        Case { "1e+x", "invalid number at line 1 column 4" },
        Case { "-", "EOF while parsing a value at line 1 column 1" },
        Case { "1e400", "number out of range at line 1 column 5" },
        Case { "-1e400", "number out of range at line 1 column 6" },
        Case { "tru", "EOF while parsing a value at line 1 column 3" },
        Case { "trux", "expected ident at line 1 column 4" },
        Case { "nul", "EOF while parsing a value at line 1 column 3" },
        Case { "1 2", "trailing characters at line 1 column 3" },
        Case { "{} x", "trailing characters at line 1 column 4" },
        Case { "[", "EOF while parsing a list at line 1 column 1" },
        Case { "[1", "EOF while parsing a list at line 1 column 2" },
        Case { "[1,", "EOF while parsing a value at line 1 column 3" },
        Case { "[1,]", "trailing comma at line 1 column 4" },
        Case { "[1 2]", "expected `,` or `]` at line 1 column 4" },
        Case { "[,1]", "expected value at line 1 column 2" },
        Case { "{", "EOF while parsing an object at line 1 column 1" },
        Case { "{\"a\"", "EOF while parsing an object at line 1 column 4" },
        Case { "{\"a\" 1}", "expected `:` at line 1 column 6" },
        Case { "{1:2}", "key must be a string at line 1 column 2" },
        Case { "{\"a\":1,}", "trailing comma at line 1 column 8" },
        Case { "{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8" },
        Case { "{\"a\":}", "expected value at line 1 column 6" },
        Case { "\"abc", "EOF while parsing a string at line 1 column 4" },
        Case { "\"a\\x\"", "invalid escape at line 1 column 4" },
        Case { "\"a\\", "EOF while parsing a string at line 1 column 3" },
        Case { "\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3" },
        Case { "\"\\u12\"", "EOF while parsing a string at line 1 column 6" },
        Case { "\"\\u12G4\"", "invalid escape at line 1 column 7" },
        // Surrogates must pair up, since text holds scalar values only.
        Case { "\"\\udc00\"", "lone trailing surrogate in hex escape at line 1 column 7" },
        Case { "\"\\ud800\"", "unexpected end of hex escape at line 1 column 8" },
        Case { "\"\\ud800\\n\"", "unexpected end of hex escape at line 1 column 9" },
        Case { "\"\\ud800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13" },
        Case { "\"\\ud800\\ud800\"", "lone leading surrogate in hex escape at line 1 column 13" },
        // Lines count line feeds; the column restarts after each.
        Case { "[\n1,\n2,\n]", "trailing comma at line 4 column 1" },
        Case { "{\n  \"a\": 1\n  \"b\": 2\n}", "expected `,` or `}` at line 3 column 3" },
        Case { "\r\n\r\n  x", "expected value at line 3 column 3" },
        // A raw line feed inside a string is refused just after it.
        Case { "[\"a\nb\"]", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0" }));

// UTF-8 is checked before any JSON rule, without a position.

class InvalidUtf8 : public testing::TestWithParam<std::string_view> { };

TEST_P(InvalidUtf8, IsRefusedAsText)
{
    // The bytes sit inside a string of an otherwise well-formed object, so for the parser the
    // encoding is all there is to refuse.
    auto const text = std::string("{\"name\":\"") + std::string(GetParam()) + "\"}";
    EXPECT_EQ(syntax_error(text), "stream did not contain valid UTF-8");
    // A Sample would also lack its other fields here, so the same message shows that the encoding
    // is checked first.
    EXPECT_EQ(error_of_text(text), "stream did not contain valid UTF-8");
}

// Covers bytes that cannot start a sequence (FF, a lone 80), sequences cut short (C3, E4 B8),
// overlong forms (C0 AF and E0 80 AF both spell a slash), a surrogate (ED A0 80), a value past
// U+10FFFF (F4 90 80 80) and a five-byte form (F8).
INSTANTIATE_TEST_SUITE_P(Reader, InvalidUtf8,
    testing::Values("\xFF", "\x80", "a\xC3", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE4\xB8", "\xF8\x88\x80\x80\x80"));

TEST(Reader, ReadsMultibyteTextAndEscapesToTheSameScalars)
{
    auto const raw = core::json::parse("\"中文 😀 é\"");
    // The emoji lies beyond U+FFFF and takes two escapes: d83d and de00 combine to 0x10000 + 0x3D
    // * 0x400 + 0x200 = 0x1F600.
    auto const escaped = core::json::parse(R"("\u4e2d\u6587 \ud83d\ude00 \u00e9")");
    ASSERT_TRUE(raw && escaped);
    EXPECT_EQ(*raw->as_string(), "中文 😀 é");
    EXPECT_EQ(*escaped->as_string(), "中文 😀 é");
    auto const controls = core::json::parse(R"("\"\\\/\b\f\n\r\t\u0000\u001f")");
    ASSERT_TRUE(controls);
    // The length is spelled out because the text holds a zero byte at index 8, where construction
    // from a plain C string would stop.
    EXPECT_EQ(*controls->as_string(), std::string("\"\\/\b\f\n\r\t\0\x1f", 10));
}

// Numbers: integers and floats by how they are written.

struct NumberCase {
    std::string_view input;
    JsonValue::Kind kind;
    // Empty when the number is below zero, above UINT64_MAX or written as a float.
    std::optional<uint64_t> u64;
    // Empty outside the int64_t range or when written as a float, even if the value is whole, as
    // in 3.0.
    std::optional<int64_t> i64;
    double value;
};

void PrintTo(NumberCase const& c, std::ostream* out) { *out << c.input; }

class Numbers : public testing::TestWithParam<NumberCase> { };

TEST_P(Numbers, KeepHowTheyWereWritten)
{
    auto const& c = GetParam();
    auto const value = core::json::parse(c.input);
    ASSERT_TRUE(value) << value.error().text();
    EXPECT_EQ(value->kind(), c.kind);
    EXPECT_EQ(value->as_u64(), c.u64);
    EXPECT_EQ(value->as_i64(), c.i64);
    EXPECT_EQ(value->as_double(), c.value);
}

// A fraction or an exponent makes a Float, so 3e0 is one although it equals 3.
// 18446744073709551615 still fits as_u64; the next integer fits neither accessor, yet stays an
// Integer and has a double value. 1e-400 is too small for a double and reads as 0, whereas the
// syntax table refuses 1e400 as out of range.
INSTANTIATE_TEST_SUITE_P(Reader, Numbers,
    testing::Values(NumberCase { "3", JsonValue::Kind::Integer, 3, 3, 3.0 },
        NumberCase { "-3", JsonValue::Kind::Integer, std::nullopt, -3, -3.0 },
        NumberCase { "-0", JsonValue::Kind::Integer, 0, 0, 0.0 },
        NumberCase { "3.0", JsonValue::Kind::Float, std::nullopt, std::nullopt, 3.0 },
        NumberCase { "3e0", JsonValue::Kind::Float, std::nullopt, std::nullopt, 3.0 },
        NumberCase { "1E2", JsonValue::Kind::Float, std::nullopt, std::nullopt, 100.0 },
        NumberCase { "0.1", JsonValue::Kind::Float, std::nullopt, std::nullopt, 0.1 },
        NumberCase { "1e-400", JsonValue::Kind::Float, std::nullopt, std::nullopt, 0.0 },
        NumberCase { "4.9e-324", JsonValue::Kind::Float, std::nullopt, std::nullopt, 4.9e-324 },
        NumberCase { "18446744073709551615", JsonValue::Kind::Integer, UINT64_MAX, std::nullopt, 18446744073709551615.0 },
        NumberCase { "-9223372036854775808", JsonValue::Kind::Integer, std::nullopt, INT64_MIN, -9223372036854775808.0 },
        NumberCase { "18446744073709551616", JsonValue::Kind::Integer, std::nullopt, std::nullopt, 18446744073709551616.0 },
        NumberCase { "-9223372036854775809", JsonValue::Kind::Integer, std::nullopt, std::nullopt, -9223372036854775809.0 }));

// Lists the keys in stored order, repeats included. The value must hold an object, since the
// result of as_object is dereferenced unchecked.
std::vector<std::string> keys_of(JsonValue const& object)
{
    std::vector<std::string> keys;
    for (auto const& member : *object.as_object())
        keys.push_back(member.key);
    return keys;
}

TEST(Reader, ParseKeepsTextOrderRepeatsAndPositions)
{
    auto const value = core::json::parse("{\"b\": 1,\n \"a\": [true, null],\n \"b\": \"x\"}");
    ASSERT_TRUE(value);
    EXPECT_EQ(keys_of(*value), (std::vector<std::string> { "b", "a", "b" }));
    auto const& members = *value->as_object();
    EXPECT_EQ(value->position(), (core::json::Position { 1, 1 }));
    EXPECT_EQ(members[1].key_position, (core::json::Position { 2, 2 }));
    EXPECT_EQ(members[1].value.position(), (core::json::Position { 2, 7 }));
    EXPECT_EQ((*members[1].value.as_array())[1].position(), (core::json::Position { 2, 14 }));
    // With both "b" members kept, find answers with the first, the number 1.
    EXPECT_EQ(*value->find("b")->as_u64(), 1u);

    auto const generic = core::json::parse_generic("{\"b\": 1, \"a\": 2, \"b\": \"x\"}");
    ASSERT_TRUE(generic);
    EXPECT_EQ(keys_of(*generic), (std::vector<std::string> { "a", "b" }));
    // The generic form keeps one "b", and the last value wins, the reverse of find on the plain
    // parse above.
    EXPECT_EQ(*generic->find("b")->as_string(), "x");
}

TEST(Reader, GenericOrderIsByteOrder)
{
    // Upper case before lower case, and a UTF-8 lead byte after all ASCII.
    auto const generic = core::json::parse_generic(R"({"é":1,"b":2,"B":3,"_":4})");
    ASSERT_TRUE(generic);
    // In hex, B is 42, _ is 5F, b is 62 and é starts with C3.
    EXPECT_EQ(keys_of(*generic), (std::vector<std::string> { "B", "_", "b", "é" }));
}

// Records read from text: first failure in text order, with its position.

TEST(Records, ReadEveryFieldKindByKey)
{
    // The keys come in another order than the fields, so matching must go by name. mode is given
    // as an object with a null member, speed under its alias and ratio as an integer. "x" and
    // "other" match no field and are skipped, nested content included.
    auto const sample = core::json::from_text<Sample>(
        R"( {"mode":{"careful":null},"items":[{"word":"a"},{"word":"b","x":1}],"note":"n","ratio":2,"total":18446744073709551615,)"
        R"("count":4294967295,"name":"名字","flag":false,"pace":"quick","other":{"deep":[1,{"x":null}]}} )");
    ASSERT_TRUE(sample) << sample.error().text();
    EXPECT_FALSE(sample->flag);
    EXPECT_EQ(sample->name, "名字");
    EXPECT_EQ(sample->count, UINT32_MAX);
    EXPECT_EQ(sample->total, UINT64_MAX);
    EXPECT_EQ(sample->ratio, 2.0);
    EXPECT_EQ(sample->note, "n");
    ASSERT_EQ(sample->items.size(), 2u);
    EXPECT_EQ(sample->items[1].word, "b");
    EXPECT_EQ(sample->mode, Mode::Careful);
    EXPECT_EQ(sample->speed, Speed::Quick);
}

TEST(Records, OptionalAndDefaultedFieldsMayBeLeftOut)
{
    auto const sample = core::json::from_text<Sample>(R"({"flag":true,"name":"n","count":1,"total":2,"ratio":0.5,"items":[],"mode":"exact"})");
    ASSERT_TRUE(sample) << sample.error().text();
    // note has no or_default; being a std::optional is enough to let it be left out.
    EXPECT_EQ(sample->note, std::nullopt);
    EXPECT_EQ(sample->speed, Speed::Standard);

    for (std::string_view text : { "{}", "[]" }) {
        auto const defaults = core::json::from_text<Defaults>(text);
        ASSERT_TRUE(defaults) << defaults.error().text();
        EXPECT_TRUE(defaults->flag);
        EXPECT_EQ(defaults->words, std::vector<std::string> { "um" });
        EXPECT_EQ(defaults->limit, 100u);
    }
    // The one element goes to flag, the first field, and the others keep their initial values.
    auto const partial = core::json::from_text<Defaults>("[false]");
    ASSERT_TRUE(partial);
    EXPECT_FALSE(partial->flag);
    EXPECT_EQ(partial->limit, 100u);
}

TEST(Records, ReadTheArrayForm)
{
    // Eight elements for nine fields: the missing last one is speed, which has a default. Position
    // decides the field here, so null has to hold the place of note. ["w"] is an Inner in array
    // form as well.
    auto const sample = core::json::from_text<Sample>(R"([true,"n",1,2,3,null,[["w"]],"fast"])");
    ASSERT_TRUE(sample) << sample.error().text();
    EXPECT_EQ(sample->ratio, 3.0);
    ASSERT_EQ(sample->items.size(), 1u);
    EXPECT_EQ(sample->items[0].word, "w");
    EXPECT_EQ(sample->speed, Speed::Standard);
}

// Has its own table because the two routes differ in more than the position: {"mode":5} gives
// "expected value" here, but "expected string or map" when read from a value.
class RecordTextErrors : public testing::TestWithParam<Case> { };

TEST_P(RecordTextErrors, CarryThePositionWhereReadingStopped)
{
    EXPECT_EQ(error_of_text(GetParam().input), GetParam().expected);
}

// Columns count bytes, not characters: in the case ending in 中 the string closes at 32, because
// that character fills 29 to 31. Fields are decoded while the text is read, so the object that
// never closes still fails on "x" at 12, before the end of input is met. A float is quoted by
// value, hence 1e0 shown as 1.0. White space after a repeated key is passed before the report,
// which gives 20 where the key itself ends at 19.
INSTANTIATE_TEST_SUITE_P(Records, RecordTextErrors,
    testing::Values(
        // The value's kind: reported just after the value, or just before a
        // container, which is named without being read.
        Case { "5", "invalid type: integer `5`, expected struct Sample at line 1 column 1" },
        Case { "\"abc\"", "invalid type: string \"abc\", expected struct Sample at line 1 column 5" },
        Case { " null", "invalid type: null, expected struct Sample at line 1 column 5" },
        Case { R"({"flag":"true"})", "invalid type: string \"true\", expected a boolean at line 1 column 14" },
        Case { R"({"flag":1})", "invalid type: integer `1`, expected a boolean at line 1 column 9" },
        Case { R"({"flag":null})", "invalid type: null, expected a boolean at line 1 column 12" },
        Case { R"({"name":["a"]})", "invalid type: sequence, expected a string at line 1 column 8" },
        Case { R"({"name":{}})", "invalid type: map, expected a string at line 1 column 8" },
        Case { R"({"count":"a\"b\n\u0001\u00a0中"})", "invalid type: string \"a\\\"b\\n\\u{1}\\u{a0}中\", expected u32 at line 1 column 32" },
        Case { R"({"count":1.0})", "invalid type: floating point `1.0`, expected u32 at line 1 column 12" },
        Case { R"({"count":1e0})", "invalid type: floating point `1.0`, expected u32 at line 1 column 12" },
        Case { R"({"count":1.5e300})", "invalid type: floating point `1.5e300`, expected u32 at line 1 column 16" },
        Case { R"({"count":-1})", "invalid value: integer `-1`, expected u32 at line 1 column 11" },
        Case { R"({"count":4294967296})", "invalid value: integer `4294967296`, expected u32 at line 1 column 19" },
        Case { R"({"count":"1"})", "invalid type: string \"1\", expected u32 at line 1 column 12" },
        Case { R"({"total":18446744073709551616})", "invalid value: integer `18446744073709551616`, expected u64 at line 1 column 29" },
        Case { R"({"total":-9223372036854775809})", "invalid value: integer `-9223372036854775809`, expected u64 at line 1 column 29" },
        Case { R"({"total":3.0})", "invalid type: floating point `3.0`, expected u64 at line 1 column 12" },
        Case { R"({"ratio":"x"})", "invalid type: string \"x\", expected f64 at line 1 column 12" },
        Case { R"({"ratio":true})", "invalid type: boolean `true`, expected f64 at line 1 column 13" },
        Case { R"({"note":5})", "invalid type: integer `5`, expected a string at line 1 column 9" },
        Case { R"({"items":"a"})", "invalid type: string \"a\", expected a sequence at line 1 column 12" },
        Case { R"({"items":[1]})", "invalid type: integer `1`, expected struct Inner at line 1 column 11" },
        Case { R"({"items":[{}]})", "missing field `word` at line 1 column 12" },
        // Value sets: a name, or a one-member object whose value is null.
        Case { R"({"mode":"slow"})", "unknown variant `slow`, expected one of `fast`, `exact`, `careful` at line 1 column 14" },
        Case { R"({"mode":"Fast"})", "unknown variant `Fast`, expected one of `fast`, `exact`, `careful` at line 1 column 14" },
        Case { R"({"speed":"fast"})", "unknown variant `fast`, expected `standard` or `quick` at line 1 column 15" },
        Case { R"({"mode":5})", "expected value at line 1 column 9" },
        Case { R"({"mode":null})", "expected value at line 1 column 9" },
        Case { R"({"mode":{}})", "expected value at line 1 column 10" },
        Case { R"({"mode":{"fast":null,"exact":null}})", "expected value at line 1 column 20" },
        Case { R"({"mode":{"slow":null}})", "unknown variant `slow`, expected one of `fast`, `exact`, `careful` at line 1 column 15" },
        Case { R"({"mode":{"fast":1}})", "invalid type: integer `1`, expected unit at line 1 column 17" },
        Case { R"({"mode":{5:null}})", "invalid type: integer `5`, expected variant identifier at line 1 column 10" },
        // Keys: a repeat is refused just after the key, under the field's
        // own key; a missing field is reported at the closing brace.
        Case { R"({"name":"a","name":"b"})", "duplicate field `name` at line 1 column 18" },
        Case { R"({"speed":"quick","pace":"quick"})", "duplicate field `speed` at line 1 column 23" },
        Case { R"({"name":"a", "name" :"b"})", "duplicate field `name` at line 1 column 20" },
        Case { R"({"flag":true})", "missing field `name` at line 1 column 13" },
        Case { R"({"Flag":true,"name":"n"})", "missing field `flag` at line 1 column 24" },
        Case { "{\n\"name\":\"n\"\n}", "missing field `flag` at line 3 column 1" },
        // The first failure in text order wins over later ones.
        Case { R"({"count":-1,"flag":"x"})", "invalid value: integer `-1`, expected u32 at line 1 column 11" },
        Case { R"({"count":"x","flag":"y",)", "invalid type: string \"x\", expected u32 at line 1 column 12" },
        // Skipped values are still checked.
        Case { R"({"other":[1,2,}, "flag":true})", "expected value at line 1 column 15" },
        Case { R"({"other":"\q"})", "invalid escape at line 1 column 12" },
        // The array form.
        Case { R"([true,"n",1,2,3,null,[]])", "invalid length 7, expected struct Sample with 9 elements at line 1 column 24" },
        Case { "[]", "invalid length 0, expected struct Sample with 9 elements at line 1 column 2" },
        Case { R"([true,"n",1,2,3,null,[],"fast","quick",1])", "trailing characters at line 1 column 40" },
        Case { R"([true,"n",1,2,3,null,[],"fast","quick",])", "trailing comma at line 1 column 40" },
        Case { R"([true,"n",1,2,3,null,[],"fast","quick"] x)", "trailing characters at line 1 column 41" }));

// Records read from an already parsed value: generic key order, no position.

class RecordValueErrors : public testing::TestWithParam<Case> { };

TEST_P(RecordValueErrors, CarryNoPosition) { EXPECT_EQ(error_of_value(GetParam().input), GetParam().expected); }

// An array's fields are read before its length is judged: ten elements with a 7 in ninth place
// fail on the 7, while ten good ones fail as "invalid length 10". Seven elements end before mode,
// the eighth field, which has no default. The repeated "name" fails on 5 because parse_generic
// keeps the last value.
INSTANTIATE_TEST_SUITE_P(Records, RecordValueErrors,
    testing::Values(Case { "5", "invalid type: integer `5`, expected struct Sample" },
        Case { "\"abc\"", "invalid type: string \"abc\", expected struct Sample" },
        Case { R"({"flag":"true"})", "invalid type: string \"true\", expected a boolean" },
        Case { R"({"count":1.0})", "invalid type: floating point `1.0`, expected u32" },
        Case { R"({"count":-1})", "invalid value: integer `-1`, expected u32" },
        Case { R"({"count":4294967296})", "invalid value: integer `4294967296`, expected u32" },
        Case { R"({"total":18446744073709551616})", "invalid value: integer `18446744073709551616`, expected u64" },
        Case { R"({"ratio":null})", "invalid type: null, expected f64" },
        Case { R"({"items":{}})", "invalid type: map, expected a sequence" },
        Case { R"({"mode":"slow"})", "unknown variant `slow`, expected one of `fast`, `exact`, `careful`" },
        Case { R"({"mode":5})", "invalid type: integer `5`, expected string or map" },
        Case { R"({"mode":[]})", "invalid type: sequence, expected string or map" },
        Case { R"({"mode":{}})", "invalid value: map, expected map with a single key" },
        Case { R"({"mode":{"fast":null,"exact":null}})", "invalid value: map, expected map with a single key" },
        Case { R"({"mode":{"fast":true}})", "invalid type: boolean `true`, expected unit" },
        Case { R"({"flag":true})", "missing field `name`" },
        // Keys are visited in byte order: `count` before `flag`, whatever the text says.
        Case { R"({"flag":"x","count":-1})", "invalid value: integer `-1`, expected u32" },
        // A generic object holds one value per key, so only an alias can repeat a field.
        Case { R"({"name":"a","name":5})", "invalid type: integer `5`, expected a string" },
        Case { R"({"pace":"quick","speed":"quick"})", "duplicate field `speed`" },
        Case { R"([true,"n",1,2,3,null,[]])", "invalid length 7, expected struct Sample with 9 elements" },
        Case { R"([true,"n",1,2,3,null,[],"fast","quick",1])", "invalid length 10, expected fewer elements in array" },
        Case { R"([true,"n",1,2,3,null,[],"fast",7,1])", "invalid type: integer `7`, expected string or map" }));

TEST(Records, ReadFromNlohmannValues)
{
    // nlohmann turns a list of pairs that start with a string into an object, so the doubled
    // braces make mode {"exact": null}; single braces would make it an array.
    nlohmann::json value = { { "flag", true }, { "name", "n" }, { "count", 1 }, { "total", 2 }, { "ratio", 1 }, { "items", nlohmann::json::array() },
        { "mode", { { "exact", nullptr } } } };
    auto const sample = core::json::from_value<Sample>(value);
    ASSERT_TRUE(sample) << sample.error().text();
    EXPECT_EQ(sample->mode, Mode::Exact);
    EXPECT_EQ(sample->ratio, 1.0);

    // 2.0 is whole but stored as a float, and the kind decides, not the value.
    value["count"] = 2.0;
    EXPECT_EQ(core::json::from_value<Sample>(value).error().text(), "invalid type: floating point `2.0`, expected u32");
    // An integer is the right kind, so being out of range makes this an invalid value rather than
    // an invalid type.
    value["count"] = -2;
    EXPECT_EQ(core::json::from_value<Sample>(value).error().text(), "invalid value: integer `-2`, expected u32");

    // { "a" } becomes a one-element array, since a lone string is no key-value pair. words is
    // therefore readable and flag is what gets refused.
    nlohmann::ordered_json ordered = { { "words", { "a" } }, { "flag", "no" } };
    EXPECT_EQ(core::json::from_value<Defaults>(ordered).error().text(), "invalid type: string \"no\", expected a boolean");
}

TEST(Values, ConvertToAndFromNlohmann)
{
    // ordered_json keeps "z" before "a", so the sorted keys below show that from_nlohmann reorders
    // them.
    nlohmann::ordered_json ordered = { { "z", NAN }, { "a", { 1, -2, 2.5, "s", nullptr, true } } };
    auto const value = JsonValue::from_nlohmann(ordered);
    ASSERT_TRUE(value);
    // The generic form: sorted keys; JSON has no NaN, so it becomes null.
    EXPECT_EQ(keys_of(*value), (std::vector<std::string> { "a", "z" }));
    EXPECT_TRUE(value->find("z")->is_null());
    EXPECT_EQ(value->find("a")->to_nlohmann(), nlohmann::json::parse(R"([1,-2,2.5,"s",null,true])"));

    // Beyond 64 bits an integer keeps its digits here, and nlohmann gets the nearest double.
    auto const big = core::json::parse("[18446744073709551616]");
    ASSERT_TRUE(big);
    EXPECT_EQ((*big->as_array())[0].as_big_integer()->literal, "18446744073709551616");
    // 18446744073709551616 is 2 to the power 64, one above UINT64_MAX, and a double holds it
    // exactly.
    EXPECT_EQ(big->to_nlohmann(), nlohmann::json::array({ 18446744073709551616.0 }));
}

// Depth: no reader recurses without bound.

TEST(Depth, NestingIsCappedWithAMessage)
{
    // nested(2) gives [[]].
    auto const nested = [](size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_TRUE(core::json::parse(nested(127)));
    // The 128th opening bracket is refused as soon as it is met, so the column equals the depth.
    EXPECT_EQ(core::json::parse(nested(128)).error().text(), "recursion limit exceeded at line 1 column 128");
    // The second brace stands where a key must be, so the grammar fails long before the depth
    // matters.
    EXPECT_EQ(core::json::parse(std::string(100000, '{')).error().text(), "key must be a string at line 1 column 2");
    auto const deep_result = "{\"result\":" + nested(200) + "}";
    // The object takes one level and leaves 126 for arrays. {"result": fills ten bytes, so the
    // 127th bracket is refused at 10 + 127 = 137.
    EXPECT_EQ(core::json::parse_generic(deep_result).error().text(), "recursion limit exceeded at line 1 column 137");
}

TEST(Depth, SkippedValuesMayNestDeeplyWithoutRecursion)
{
    // Deep enough that one call per level could exhaust the stack, and far beyond the 127 levels
    // that parse accepts.
    constexpr size_t kDepth = 1'000'000;
    auto const text = "{\"other\":" + std::string(kDepth, '[') + std::string(kDepth, ']') + "}";
    // "other" is no field of Defaults, so its value is passed over and limit keeps its initial
    // value.
    EXPECT_EQ(core::json::from_text<Defaults>(text).value().limit, 100u);
    auto const unterminated = "{\"other\":" + std::string(kDepth, '[') + "}";
    // {"other": fills nine bytes, so the closing brace stands at 9 + 1000000 + 1 = 1000010, where
    // a value or a closing bracket was due.
    EXPECT_EQ(core::json::from_text<Defaults>(unterminated).error().text(), "expected value at line 1 column 1000010");
}

TEST(Depth, ConvertedValuesAreCappedToo)
{
    // The empty array and 200 wrappings make 201 levels.
    nlohmann::json deep = nlohmann::json::array();
    for (int i = 0; i < 200; ++i)
        deep = nlohmann::json::array({ deep });
    // The first element is an array where flag needs a boolean; that the depth is reported instead
    // shows the limit is applied before the fields are read.
    EXPECT_EQ(core::json::from_value<Defaults>(deep).error().text(), "recursion limit exceeded");
}

}

/*
 * Pins down how Settings is read from JSON and written back, including the exact wording of the
 * errors. Two tables drive the reading tests, and each case goes down two routes: straight from
 * the text, and from a value parsed first. Both routes must give equal settings on success, while
 * on failure each has its own expected message. Expected settings start from a default-constructed
 * object with a small change applied, so a case states just what differs from it. The single tests
 * at the end cover error positions, the compact output, string escapes and a full round trip.
 */
#include "desktop/repository/json_records.h"
#include "desktop/repository/settings.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using desktop::Settings;
using Change = std::function<void(Settings&)>;

// Applies the case's change to a default-constructed Settings, so members the JSON leaves out are
// expected to hold their defaults.
Settings changed(Change const& change)
{
    Settings settings;
    // A case that expects plain defaults passes nullptr, which makes an empty std::function.
    // Calling an empty one throws std::bad_function_call, so it is skipped.
    if (change)
        change(settings);
    return settings;
}

// An array with one element more than the seventeen a record takes. The first seventeen are valid
// for their positions, so the extra 1 is the sole reason to refuse it. That 1 is character 133 of
// the text, which is the column the failure case expects.
std::string eighteen_elements()
{
    return R"([false,true,true,[],true,true,"codexAppServer","gpt-5.6-luna","high","standard","gpt-5.6-sol","instant",false,true,100,"x","toggle",1])";
}

// Cases that read the same from text and from a parsed value.
struct ReadCase {
    char const* name;
    std::string json;
    Change expected;
};

class SettingsRead : public testing::TestWithParam<ReadCase> { };

// Runs both routes against one expected record, so a difference between the text reader and the
// value reader fails here. Each ASSERT_TRUE stops the test before a failed result is dereferenced,
// and prints the reader's message.
TEST_P(SettingsRead, FromTextAndFromValue)
{
    auto const& c = GetParam();
    Settings expected = changed(c.expected);
    auto from_text = Settings::from_json(c.json);
    ASSERT_TRUE(from_text) << from_text.error().text();
    EXPECT_EQ(*from_text, expected);

    auto value = core::json::parse_generic(c.json);
    ASSERT_TRUE(value) << value.error().text();
    auto from_value = Settings::from_json(*value);
    ASSERT_TRUE(from_value) << from_value.error().text();
    EXPECT_EQ(*from_value, expected);
}

// Arrays fill members by position and may stop early: "[true]" sets autoLoadModel and leaves the
// rest at their defaults. GoogleTest allows just letters, digits and underscores in test names, so
// the descriptive names can't serve and the index is used instead; "seventeen elements" runs as
// case 3.
INSTANTIATE_TEST_SUITE_P(Cases, SettingsRead,
    testing::Values(
        ReadCase { "empty object", "{}", nullptr },
        ReadCase { "empty array", "[]", nullptr },
        ReadCase { "short array", "[true]", [](Settings& s) { s.autoLoadModel = true; } },
        ReadCase { "seventeen elements",
            R"([true,false,false,["a"],false,false,"localRules","gpt-5.3-codex-spark","max","fast","o3","veryHigh",true,false,0,"Globe","hold"])",
            [](Settings& s) {
                // Aggregate initialisation follows the order in which Settings declares its
                // members, and the JSON array follows the same order. Reordering, adding or
                // removing a member means changing both together. Every value here differs from
                // its default, so a position that was skipped or swapped shows up in the
                // comparison.
                s = { true, false, false, { "a" }, false, false, desktop::TextRefinerProvider::LocalRules, desktop::CodexModel::Gpt53CodexSpark,
                    desktop::CodexReasoningEffort::Max, desktop::CodexSpeed::Fast, desktop::ChatGptModel::O3, desktop::ChatGptReasoningEffort::VeryHigh,
                    true, false, 0, "Globe", core::ShortcutMode::Hold };
            } },
        ReadCase { "older key spelling", R"({"chatgptModel":"o3"})", [](Settings& s) { s.chatGptModel = desktop::ChatGptModel::O3; } },
        ReadCase { "older spellings of the other two", R"({"chatgptReasoningEffort":"pro","chatgptBrowserDebug":true})",
            [](Settings& s) {
                // With the case above, this covers the three keys that are also accepted with a
                // lower-case "gpt". The writer uses the chatGpt form, as the compact defaults test
                // shows.
                s.chatGptReasoningEffort = desktop::ChatGptReasoningEffort::Pro;
                s.chatGptBrowserDebug = true;
            } },
        ReadCase { "unknown keys and other capitals are skipped", R"({"HistoryLimit":5,"extra":[1,{"x":null}],"autoloadmodel":true})", nullptr },
        ReadCase { "value-set member as a one-member map", R"({"codexSpeed":{"fast":null}})", [](Settings& s) { s.codexSpeed = desktop::CodexSpeed::Fast; } },
        ReadCase { "shortcut mode as a map", R"({"shortcutMode":{"hold":null}})", [](Settings& s) { s.shortcutMode = core::ShortcutMode::Hold; } },
        ReadCase { "history limit zero is read as stored", R"({"historyLimit":0})", [](Settings& s) { s.historyLimit = 0; } },
        ReadCase { "largest history limit", R"({"historyLimit":18446744073709551615})", [](Settings& s) { s.historyLimit = UINT64_MAX; } },
        ReadCase { "binding and words are taken as they are", R"({"shortcutBinding":" fn ","fillerWords":[" Um ","um",""]})",
            [](Settings& s) {
                // Reading doesn't trim, drop blanks or remove duplicates. " fn " stays as it is
                // here and becomes "Globe" only through normalized(), just as a stored history
                // limit of 0 is read as 0.
                s.shortcutBinding = " fn ";
                s.fillerWords = { " Um ", "um", "" };
            } },
        ReadCase { "empty filler list", R"({"fillerWords":[]})", [](Settings& s) { s.fillerWords.clear(); } }),
    [](auto const& info) { return std::to_string(info.index); });

// Input that both readers must refuse, with one message per route. The text route adds a line and
// column, which a parsed value no longer has. The wording can differ too: for eighteen elements
// the text reader reports trailing characters at the extra element, while the value reader knows
// the full length and reports 18.
struct FailCase {
    char const* name;
    std::string json;
    std::string from_text;
    std::string from_value;
};

class SettingsReadFails : public testing::TestWithParam<FailCase> { };

// Compares whole messages, so a change in wording, quoting or column counts as a failure. The case
// name is printed when a reader accepts input it should refuse.
TEST_P(SettingsReadFails, WithTheReadersMessage)
{
    auto const& c = GetParam();
    auto from_text = Settings::from_json(c.json);
    ASSERT_FALSE(from_text) << c.name;
    EXPECT_EQ(from_text.error().text(), c.from_text);

    // The text has to be well-formed JSON, because this parse must succeed before the value reader
    // can refuse the content. For a repeated key the parsed value must still hold both entries, or
    // the duplicate could not be reported.
    auto value = core::json::parse(c.json);
    ASSERT_TRUE(value) << value.error().text();
    auto from_value = Settings::from_json(*value);
    ASSERT_FALSE(from_value) << c.name;
    EXPECT_EQ(from_value.error().text(), c.from_value);
}

// Columns start at 1 and mostly point at the last character read. In
// {"historyLimit":1,"historyLimit":2} the second key fills columns 19 to 32, so the duplicate is
// reported at 32, before its value is read. Members with a fixed set of names differ when the
// value has the wrong shape: a number or null is reported at its first character, as with column
// 24 for textRefinerProvider, and the text route says just "expected value". An exponent makes a
// number floating point, so 1e2 is refused and printed as 100.0.
INSTANTIATE_TEST_SUITE_P(Cases, SettingsReadFails,
    testing::Values(
        FailCase { "not a record", "5", "invalid type: integer `5`, expected struct Settings at line 1 column 1",
            "invalid type: integer `5`, expected struct Settings" },
        FailCase { "a string is not a record", R"("x")", "invalid type: string \"x\", expected struct Settings at line 1 column 3",
            "invalid type: string \"x\", expected struct Settings" },
        FailCase { "eighteen elements", eighteen_elements(), "trailing characters at line 1 column 133",
            "invalid length 18, expected fewer elements in array" },
        FailCase { "key and its older spelling", R"({"chatGptModel":"o3","chatgptModel":"o3"})",
            "duplicate field `chatGptModel` at line 1 column 35", "duplicate field `chatGptModel`" },
        FailCase { "key twice", R"({"historyLimit":1,"historyLimit":2})", "duplicate field `historyLimit` at line 1 column 32",
            "duplicate field `historyLimit`" },
        FailCase { "wire name in other capitals", R"({"codexSpeed":"Fast"})",
            "unknown variant `Fast`, expected `standard` or `fast` at line 1 column 20", "unknown variant `Fast`, expected `standard` or `fast`" },
        FailCase { "a model of the other set", R"({"codexModel":"gpt-5.5"})",
            "unknown variant `gpt-5.5`, expected one of `gpt-5.6-luna`, `gpt-5.6-terra`, `gpt-5.6-sol`, `gpt-5.3-codex-spark` at line 1 column 23",
            "unknown variant `gpt-5.5`, expected one of `gpt-5.6-luna`, `gpt-5.6-terra`, `gpt-5.6-sol`, `gpt-5.3-codex-spark`" },
        FailCase { "shortcut mode with a capital", R"({"shortcutMode":"Toggle"})",
            "unknown variant `Toggle`, expected `hold` or `toggle` at line 1 column 24", "unknown variant `Toggle`, expected `hold` or `toggle`" },
        FailCase { "boolean as null", R"({"autoLoadModel":null})", "invalid type: null, expected a boolean at line 1 column 21",
            "invalid type: null, expected a boolean" },
        FailCase { "boolean as a number", R"({"autoLoadModel":0})", "invalid type: integer `0`, expected a boolean at line 1 column 18",
            "invalid type: integer `0`, expected a boolean" },
        FailCase { "boolean as a string", R"({"autoLoadModel":"true"})",
            "invalid type: string \"true\", expected a boolean at line 1 column 23", "invalid type: string \"true\", expected a boolean" },
        FailCase { "negative history limit", R"({"historyLimit":-1})", "invalid value: integer `-1`, expected u64 at line 1 column 18",
            "invalid value: integer `-1`, expected u64" },
        FailCase { "fractional history limit", R"({"historyLimit":1.5})",
            "invalid type: floating point `1.5`, expected u64 at line 1 column 19", "invalid type: floating point `1.5`, expected u64" },
        FailCase { "history limit with an exponent", R"({"historyLimit":1e2})",
            "invalid type: floating point `100.0`, expected u64 at line 1 column 19", "invalid type: floating point `100.0`, expected u64" },
        FailCase { "filler words as a string", R"({"fillerWords":"um"})", "invalid type: string \"um\", expected a sequence at line 1 column 19",
            "invalid type: string \"um\", expected a sequence" },
        FailCase { "filler word as a number", R"({"fillerWords":["a",1]})", "invalid type: integer `1`, expected a string at line 1 column 21",
            "invalid type: integer `1`, expected a string" },
        FailCase { "binding as null", R"({"shortcutBinding":null})", "invalid type: null, expected a string at line 1 column 23",
            "invalid type: null, expected a string" },
        FailCase { "value-set member as a number", R"({"codexSpeed":1})", "expected value at line 1 column 15",
            "invalid type: integer `1`, expected string or map" },
        FailCase { "value-set member as an empty map", R"({"codexSpeed":{}})", "expected value at line 1 column 16",
            "invalid value: map, expected map with a single key" },
        FailCase { "value-set member as a map of two", R"({"codexSpeed":{"fast":null,"standard":null}})", "expected value at line 1 column 26",
            "invalid value: map, expected map with a single key" },
        FailCase { "value-set member as null", R"({"textRefinerProvider":null})", "expected value at line 1 column 24",
            "invalid type: null, expected string or map" }),
    [](auto const& info) { return std::to_string(info.index); });

TEST(SettingsJson, FirstFaultInTextOrderWins)
{
    // Both members are bad. The writer puts autoLoadModel before historyLimit, so this text
    // reverses that order to show that the position in the text decides. The error is at column
    // 18, the end of -1, and the later null goes unreported.
    auto read = Settings::from_json(R"({"historyLimit":-1,"autoLoadModel":null})");
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().text(), "invalid value: integer `-1`, expected u64 at line 1 column 18");
}

TEST(SettingsJson, PositionCountsLinesAndBytes)
{
    // The column starts again after each newline. On the third line two spaces, the key, the colon
    // and a space take columns 1 to 16, so "Fast" with its quotes ends at column 22.
    auto read = Settings::from_json("{\n  \"shortcutBinding\": \"键\",\n  \"codexSpeed\": \"Fast\"\n}");
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().text(), "unknown variant `Fast`, expected `standard` or `fast` at line 3 column 22");
}

TEST(SettingsJson, CompactDefaults)
{
    // Compares the complete output, which fixes the member order, the key spellings and the lack
    // of spaces. The order is the same one that array input is read in. Adjacent raw strings join
    // into one literal, so the line breaks here are not part of the expected text.
    EXPECT_EQ(Settings::defaults().to_json(),
        R"({"autoLoadModel":false,"cleanupEnabled":true,"removeFillers":true,"fillerWords":["嗯","呃","额","那个","就是","you know","um","uh","er","like"],)"
        R"("removeRepetitions":true,"spokenPunctuation":true,"textRefinerProvider":"codexAppServer","codexModel":"gpt-5.6-luna",)"
        R"("codexReasoningEffort":"high","codexSpeed":"standard","chatGptModel":"gpt-5.6-sol","chatGptReasoningEffort":"instant",)"
        R"("chatGptBrowserDebug":false,"historyEnabled":true,"historyLimit":100,"shortcutBinding":"CommandOrControl+Shift+Space","shortcutMode":"toggle"})");
}

TEST(SettingsJson, StringsEscapeOnlyWhatJsonNeeds)
{
    Settings settings;
    settings.fillerWords = { "\"q\" \\ /", "\b\t\n\f\r", std::string("\x01\x1f", 2), "中文 é" };
    settings.shortcutBinding = "⌘⇧Space";
    std::string json = settings.to_json();
    EXPECT_NE(json.find(R"("fillerWords":["\"q\" \\ /","\b\t\n\f\r","\u0001\u001f","中文 é"])"), std::string::npos) << json;
    EXPECT_NE(json.find(R"("shortcutBinding":"⌘⇧Space")"), std::string::npos) << json;
}

TEST(SettingsJson, EveryRecordReadsBackAsWritten)
{
    // Sets strings that need escaping and several members to values other than their defaults, so
    // a member lost on the way would not be hidden by its default. The history limit of 10000 is
    // above the 500 that normalized() allows, so it survives only if neither writing nor reading
    // normalizes.
    Settings settings;
    settings.autoLoadModel = true;
    settings.fillerWords = { "a\"b", "\n", "中" };
    settings.textRefinerProvider = desktop::TextRefinerProvider::ChatGptWeb;
    settings.codexModel = desktop::CodexModel::Gpt56Terra;
    settings.codexReasoningEffort = desktop::CodexReasoningEffort::XHigh;
    settings.chatGptReasoningEffort = desktop::ChatGptReasoningEffort::Medium;
    settings.historyLimit = 10000;
    settings.shortcutBinding = "Alt+KeyD";
    settings.shortcutMode = core::ShortcutMode::Hold;
    auto read = Settings::from_json(settings.to_json());
    ASSERT_TRUE(read) << read.error().text();
    EXPECT_EQ(*read, settings);
}

}

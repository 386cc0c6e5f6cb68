/*
 * Checks the text form of the data file in both directions: write_repository_file turns a
 * RepositoryFile into indented JSON, and read_repository_file turns JSON back or reports the fault
 * with its line and column. Layout is compared byte for byte, since key order, indentation and
 * number format are part of what is promised. Round trips then show that nothing is lost between
 * the two. The reader takes settings as they stand, while unknown keys are passed over. The
 * compact forms of history, dictionary and settings are checked against the same records.
 */
#include "desktop/repository/repository_file.h"

#include "desktop/repository/repository_test_support.h"

#include "core/json_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using desktop::RepositoryFile;

TEST(RepositoryFile, DefaultDocumentByteForByte)
{
    auto written = desktop::write_repository_file(RepositoryFile {});
    ASSERT_TRUE(written);
    // The whole text is spelled out, so a changed default, a renamed key or a new setting makes
    // this test fail. Such a change also alters what a first write puts on disk. There is no
    // newline after the final brace.
    EXPECT_EQ(*written,
        "{\n"
        "  \"version\": 1,\n"
        "  \"settings\": {\n"
        "    \"autoLoadModel\": false,\n"
        "    \"cleanupEnabled\": true,\n"
        "    \"removeFillers\": true,\n"
        "    \"fillerWords\": [\n"
        "      \"嗯\",\n"
        "      \"呃\",\n"
        "      \"额\",\n"
        "      \"那个\",\n"
        "      \"就是\",\n"
        "      \"you know\",\n"
        "      \"um\",\n"
        "      \"uh\",\n"
        "      \"er\",\n"
        "      \"like\"\n"
        "    ],\n"
        "    \"removeRepetitions\": true,\n"
        "    \"spokenPunctuation\": true,\n"
        "    \"textRefinerProvider\": \"codexAppServer\",\n"
        "    \"codexModel\": \"gpt-5.6-luna\",\n"
        "    \"codexReasoningEffort\": \"high\",\n"
        "    \"codexSpeed\": \"standard\",\n"
        "    \"chatGptModel\": \"gpt-5.6-sol\",\n"
        "    \"chatGptReasoningEffort\": \"instant\",\n"
        "    \"chatGptBrowserDebug\": false,\n"
        "    \"historyEnabled\": true,\n"
        "    \"historyLimit\": 100,\n"
        "    \"shortcutBinding\": \"CommandOrControl+Shift+Space\",\n"
        "    \"shortcutMode\": \"toggle\"\n"
        "  },\n"
        "  \"dictionary\": [],\n"
        "  \"history\": []\n"
        "}");
}

TEST(RepositoryFile, RecordsLaidOutWithNullForAbsentValues)
{
    RepositoryFile file;
    // An emptied list must be written as [] on one line, not as brackets on two lines, even inside
    // the nested settings object.
    file.settings.fillerWords.clear();
    file.dictionary.push_back({ .id = "dict-5-2", .spoken = "欧凯", .replacement = "OK", .createdAt = 5, .updatedAt = 6 });
    // The second argument becomes the timestamp, seen as 7 in the expected text. Values not set
    // below, such as the final text and the language, come from the helper.
    desktop::HistoryEntry entry = test_support::history_entry("history-7-3", 7);
    // Absent values are written as null under their own key, so each history record has the same
    // keys in the same order.
    entry.recognition.durationSeconds.reset();
    entry.recognition.refinementLatencySeconds.reset();
    entry.recognition.refinementModel.reset();
    // A whole number in a floating-point field must keep its fraction and appear as 3.0, while the
    // timestamp, an integer, stays 7.
    entry.recognition.latencySeconds = 3;
    // A quote, a backslash and a line break, the three that need a two-character escape here.
    entry.recognition.rawText = "a\"b\\c\n";
    file.history.push_back(entry);

    auto written = desktop::write_repository_file(file);
    ASSERT_TRUE(written);
    std::string const expected_settings_tail = "    \"fillerWords\": [],\n";
    EXPECT_NE(written->find(expected_settings_tail), std::string::npos) << *written;
    // The two leading blanks tie the search to a key at the top level of the document.
    auto dictionary_at = written->find("  \"dictionary\": [");
    ASSERT_NE(dictionary_at, std::string::npos);
    // Comparing everything from here to the end also pins the commas between sections, the closing
    // brackets and the absence of a trailing newline.
    EXPECT_EQ(written->substr(dictionary_at),
        "  \"dictionary\": [\n"
        "    {\n"
        "      \"id\": \"dict-5-2\",\n"
        "      \"spoken\": \"欧凯\",\n"
        "      \"replacement\": \"OK\",\n"
        "      \"createdAt\": 5,\n"
        "      \"updatedAt\": 6\n"
        "    }\n"
        "  ],\n"
        "  \"history\": [\n"
        "    {\n"
        "      \"id\": \"history-7-3\",\n"
        "      \"rawText\": \"a\\\"b\\\\c\\n\",\n"
        "      \"finalText\": \"你好。\",\n"
        "      \"language\": \"Chinese\",\n"
        "      \"source\": \"microphone\",\n"
        "      \"durationSeconds\": null,\n"
        "      \"latencySeconds\": 3.0,\n"
        "      \"refinementProvider\": \"codexAppServer\",\n"
        "      \"semanticRefined\": true,\n"
        "      \"refinementLatencySeconds\": null,\n"
        "      \"refinementModel\": null,\n"
        "      \"refinementModelFallback\": false,\n"
        "      \"timestamp\": 7,\n"
        "      \"wasCleaned\": true\n"
        "    }\n"
        "  ]\n"
        "}");

    // Reading the same text back must give an equal record, so each null becomes an absent value
    // again and the escapes are undone.
    auto read = desktop::read_repository_file(*written);
    ASSERT_TRUE(read) << read.error().text();
    EXPECT_EQ(*read, file);
}

// A data file as the program stores it reads back into records that write
// the same bytes again: each history entry's keys, their order, the
// numbers and the null of an absent value.
TEST(RepositoryFile, AStoredHistoryWritesBackByteForByte)
{
    // The two entries differ on purpose: one has a number or a text for each optional value, the
    // other has null for the optional numbers and the model. The settings also differ from the
    // defaults in places, such as removeFillers, so a reader that ignored them would be caught.
    std::string const stored = "{\n"
                               "  \"version\": 1,\n"
                               "  \"settings\": {\n"
                               "    \"autoLoadModel\": true,\n"
                               "    \"cleanupEnabled\": true,\n"
                               "    \"removeFillers\": false,\n"
                               "    \"fillerWords\": [\n"
                               "      \"嗯\"\n"
                               "    ],\n"
                               "    \"removeRepetitions\": true,\n"
                               "    \"spokenPunctuation\": true,\n"
                               "    \"textRefinerProvider\": \"chatGptWeb\",\n"
                               "    \"codexModel\": \"gpt-5.6-luna\",\n"
                               "    \"codexReasoningEffort\": \"high\",\n"
                               "    \"codexSpeed\": \"standard\",\n"
                               "    \"chatGptModel\": \"gpt-5.6-sol\",\n"
                               "    \"chatGptReasoningEffort\": \"instant\",\n"
                               "    \"chatGptBrowserDebug\": false,\n"
                               "    \"historyEnabled\": true,\n"
                               "    \"historyLimit\": 100,\n"
                               "    \"shortcutBinding\": \"CommandOrControl+Shift+Space\",\n"
                               "    \"shortcutMode\": \"toggle\"\n"
                               "  },\n"
                               "  \"dictionary\": [],\n"
                               "  \"history\": [\n"
                               "    {\n"
                               "      \"id\": \"history-1700000000123-4\",\n"
                               "      \"rawText\": \"嗯 明天 上午 十点 开会\",\n"
                               "      \"finalText\": \"明天上午十点开会。\",\n"
                               "      \"language\": \"Chinese\",\n"
                               "      \"source\": \"麦克风 · 实时\",\n"
                               "      \"durationSeconds\": 3.25,\n"
                               "      \"latencySeconds\": 0.4375,\n"
                               "      \"refinementProvider\": \"codexAppServer\",\n"
                               "      \"semanticRefined\": true,\n"
                               "      \"refinementLatencySeconds\": 1.5,\n"
                               "      \"refinementModel\": \"gpt-5.3-codex-spark\",\n"
                               "      \"refinementModelFallback\": true,\n"
                               "      \"timestamp\": 1700000000123,\n"
                               "      \"wasCleaned\": true\n"
                               "    },\n"
                               "    {\n"
                               "      \"id\": \"history-1700000000001-1\",\n"
                               "      \"rawText\": \"hello\",\n"
                               "      \"finalText\": \"hello\",\n"
                               "      \"language\": \"English\",\n"
                               "      \"source\": \"音频文件\",\n"
                               "      \"durationSeconds\": null,\n"
                               "      \"latencySeconds\": 2.0,\n"
                               "      \"refinementProvider\": \"localRules\",\n"
                               "      \"semanticRefined\": false,\n"
                               "      \"refinementLatencySeconds\": null,\n"
                               "      \"refinementModel\": null,\n"
                               "      \"refinementModelFallback\": false,\n"
                               "      \"timestamp\": 1700000000001,\n"
                               "      \"wasCleaned\": false\n"
                               "    }\n"
                               "  ]\n"
                               "}";
    auto read = desktop::read_repository_file(stored);
    ASSERT_TRUE(read) << read.error().text();
    // Checked before writing, so a lost entry shows up as a wrong count and not just as a long
    // text difference.
    ASSERT_EQ(read->history.size(), 2U);
    auto written = desktop::write_repository_file(*read);
    ASSERT_TRUE(written);
    // The fractions used, such as 3.25 and 0.4375, are exact in binary, so this comparison is
    // about their format and not about rounding. 2.0 must not shrink to 2.
    EXPECT_EQ(*written, stored);
    // The compact form has the same keys in the same order and the same number format, without
    // line breaks or blanks between tokens, and as a bare array without the surrounding document.
    EXPECT_EQ(desktop::history_to_json(read->history),
        R"([{"id":"history-1700000000123-4","rawText":"嗯 明天 上午 十点 开会","finalText":"明天上午十点开会。","language":"Chinese","source":"麦克风 · 实时",)"
        R"("durationSeconds":3.25,"latencySeconds":0.4375,"refinementProvider":"codexAppServer","semanticRefined":true,"refinementLatencySeconds":1.5,)"
        R"("refinementModel":"gpt-5.3-codex-spark","refinementModelFallback":true,"timestamp":1700000000123,"wasCleaned":true},)"
        R"({"id":"history-1700000000001-1","rawText":"hello","finalText":"hello","language":"English","source":"音频文件","durationSeconds":null,)"
        R"("latencySeconds":2.0,"refinementProvider":"localRules","semanticRefined":false,"refinementLatencySeconds":null,"refinementModel":null,)"
        R"("refinementModelFallback":false,"timestamp":1700000000001,"wasCleaned":false}])");
}

// Strings in the data file: only what JSON requires is escaped, every
// other character is written as its bytes, ill-formed UTF-8 is replaced.
TEST(RepositoryFile, StringsEscapedOnlyWhereJsonRequires)
{
    RepositoryFile file;
    // The spoken form is well-formed and mixes characters that must be escaped with ones that must
    // not. The replacement holds broken UTF-8: a lone FF, the three bytes of an encoded surrogate,
    // and a character cut off after two of its three bytes.
    file.dictionary.push_back({ .id = "dict-1-1",
        .spoken = "说\"引号\"和\\反斜杠\\，\x01\x1f\x7f，\xE2\x80\xA8\xE2\x80\xA9，😀\xF4\x8F\xBF\xBF",
        .replacement = "坏\xFF\xED\xA0\x80字\xE4\xB8",
        .createdAt = 1,
        .updatedAt = 2 });
    auto written = desktop::write_repository_file(file);
    ASSERT_TRUE(written);
    EXPECT_NE(written->find("      \"spoken\": \"说\\\"引号\\\"和\\\\反斜杠\\\\，\\u0001\\u001f\x7f，\xE2\x80\xA8\xE2\x80\xA9，😀\xF4\x8F\xBF\xBF\",\n"
                            "      \"replacement\": \"坏\uFFFD\uFFFD\uFFFD\uFFFD字\uFFFD\",\n"),
        std::string::npos)
        << *written;
}

TEST(RepositoryFile, FloatsReadBackExactly)
{
    RepositoryFile file;
    // Values that a fixed number of decimals would damage: fractions with no exact binary form, a
    // small exponent, the smallest positive double, 5e-324, and the largest one.
    double const values[] = { 0.1, 1.0 / 3.0, 1e-7, 123456.789, 5e-324, std::numeric_limits<double>::max(), 0.0 };
    for (double value : values) {
        auto entry = test_support::history_entry("h");
        entry.recognition.latencySeconds = value;
        entry.recognition.durationSeconds = value;
        // The sign is covered through this field. For 0.0 it gives negative zero, which compares
        // equal to zero, so the test does not show whether that sign survives.
        entry.recognition.refinementLatencySeconds = -value;
        file.history.push_back(entry);
    }
    auto written = desktop::write_repository_file(file);
    ASSERT_TRUE(written);
    auto read = desktop::read_repository_file(*written);
    ASSERT_TRUE(read) << read.error().text();
    // Equality of the records compares the doubles exactly, with no tolerance.
    EXPECT_EQ(*read, file);
}

TEST(RepositoryFile, NonFiniteNumbersAreWrittenAsNull)
{
    RepositoryFile file;
    auto entry = test_support::history_entry("h");
    // Both fields are optional, so the null written for them can be read back as an absent value.
    // The latency is left finite, because the reader refuses null there.
    entry.recognition.durationSeconds = std::numeric_limits<double>::infinity();
    entry.recognition.refinementLatencySeconds = std::nan("");
    file.history.push_back(entry);
    auto written = desktop::write_repository_file(file);
    ASSERT_TRUE(written);
    EXPECT_NE(written->find("\"durationSeconds\": null"), std::string::npos);
    EXPECT_NE(written->find("\"refinementLatencySeconds\": null"), std::string::npos);
}

TEST(RepositoryFile, HistoryEntryOptionalKeysTakeTheirDefaults)
{
    // The entry has the required keys and none of the six optional ones. The line break inside the
    // raw string is plain white space between JSON tokens.
    auto read = desktop::read_repository_file(R"({"version":1,"settings":{},"dictionary":[],"history":[
        {"id":"h","rawText":"r","finalText":"f","language":"l","source":"s","latencySeconds":2,"timestamp":9,"wasCleaned":false}]})");
    ASSERT_TRUE(read) << read.error().text();
    ASSERT_EQ(read->history.size(), 1u);
    auto const& entry = read->history[0];
    // An integer in the text is accepted for a floating-point field.
    EXPECT_EQ(entry.recognition.latencySeconds, 2.0);
    // A missing provider means local rules, which fits the two flags below: no refinement and no
    // fallback.
    EXPECT_EQ(entry.recognition.refinementProvider, desktop::TextRefinerProvider::LocalRules);
    EXPECT_FALSE(entry.recognition.semanticRefined);
    EXPECT_FALSE(entry.recognition.refinementModelFallback);
    EXPECT_EQ(entry.recognition.durationSeconds, std::nullopt);
    EXPECT_EQ(entry.recognition.refinementLatencySeconds, std::nullopt);
    EXPECT_EQ(entry.recognition.refinementModel, std::nullopt);
}

// A faulty document with the exact message for it. The text is a std::string because some cases
// are joined together from kEntry.
struct BadFile {
    char const* name;
    std::string text;
    std::string message;
};

// The required keys of a valid history entry, without the braces. A case can add one more key
// behind it, so that the added key is the sole fault.
std::string const kEntry = R"("id":"h","rawText":"r","finalText":"f","language":"l","source":"s","latencySeconds":1,"timestamp":9,"wasCleaned":false)";

TEST(RepositoryFile, DamagedDocumentsFailWithTheReadersMessage)
{
    // The column is where the reader stopped. A repeated key is reported at column 22, the closing
    // quote of its second name, before its value is read. A wrong value is reported at its last
    // character: 4294967296, one more than a u32 holds, fills columns 12 to 21. A missing key is
    // noticed at the closing brace, and of several missing ones the first in declaration order is
    // named. The null latency comes first because it is met before that brace.
    BadFile const cases[] = {
        { "zero bytes", "", "EOF while parsing a value at line 1 column 0" },
        { "not a record", "5", "invalid type: integer `5`, expected struct RepositoryFile at line 1 column 1" },
        { "no history", R"({"version":1,"settings":{},"dictionary":[]})", "missing field `history` at line 1 column 43" },
        { "first missing key in declaration order", R"({"history":[]})", "missing field `version` at line 1 column 14" },
        { "key twice", R"({"version":1,"version":1})", "duplicate field `version` at line 1 column 22" },
        { "version as a float", R"({"version":1.0})", "invalid type: floating point `1.0`, expected u32 at line 1 column 14" },
        { "version beyond u32", R"({"version":4294967296})", "invalid value: integer `4294967296`, expected u32 at line 1 column 21" },
        { "trailing text", R"({"version":1,"settings":{},"dictionary":[],"history":[]} x)", "trailing characters at line 1 column 58" },
        { "dictionary entry as a string", R"({"version":1,"settings":{},"dictionary":["x"],"history":[]})",
            "invalid type: string \"x\", expected struct DictionaryEntry at line 1 column 44" },
        { "dictionary entry without updatedAt", R"({"version":1,"settings":{},"dictionary":[{"id":"d","spoken":"s","replacement":"r","createdAt":1}],"history":[]})",
            "missing field `updatedAt` at line 1 column 96" },
        { "history entry as a number", R"({"version":1,"settings":{},"dictionary":[],"history":[3]})",
            "invalid type: integer `3`, expected struct HistoryEntry at line 1 column 55" },
        { "history entry without timestamp", R"({"version":1,"settings":{},"dictionary":[],"history":[{"id":"h","rawText":"r","finalText":"f","language":"l","source":"s","latencySeconds":1,"wasCleaned":false}]})",
            "missing field `timestamp` at line 1 column 160" },
        { "semanticRefined as null", R"({"version":1,"settings":{},"dictionary":[],"history":[{)" + kEntry + R"(,"semanticRefined":null}]})",
            "invalid type: null, expected a boolean at line 1 column 196" },
        { "latency as null", R"({"version":1,"settings":{},"dictionary":[],"history":[{"latencySeconds":null}]})",
            "invalid type: null, expected f64 at line 1 column 76" },
        { "provider outside its set", R"({"version":1,"settings":{},"dictionary":[],"history":[{)" + kEntry + R"(,"refinementProvider":"rules"}]})",
            "unknown variant `rules`, expected one of `codexAppServer`, `chatGptWeb`, `localRules` at line 1 column 202" },
        { "settings with a fault", R"({"version":1,"settings":{"historyLimit":-3},"dictionary":[],"history":[]})",
            "invalid value: integer `-3`, expected u64 at line 1 column 42" },
    };
    for (auto const& c : cases) {
        auto read = desktop::read_repository_file(c.text);
        ASSERT_FALSE(read) << c.name;
        // The reader's message has no path in it; the repository adds the path when it reports a
        // damaged file.
        EXPECT_EQ(read.error().text(), c.message) << c.name;
    }
}

TEST(RepositoryFile, UnknownKeysAreSkippedAndSettingsTakenAsStored)
{
    // The unknown key comes first and holds nested values, so the reader must skip the whole of it
    // to find the version behind it.
    auto read = desktop::read_repository_file(
        R"({"extra":{"a":[1,2]},"version":1,"settings":{"historyLimit":10000,"shortcutBinding":" fn "},"dictionary":[],"history":[]})");
    ASSERT_TRUE(read) << read.error().text();
    // A limit of 10000 and a shortcut with blanks around it are not corrected while reading.
    // Bounding and trimming belong to the repository, which applies them when it uses or updates
    // these values.
    EXPECT_EQ(read->settings.historyLimit, 10000u);
    EXPECT_EQ(read->settings.shortcutBinding, " fn ");
}

TEST(RepositoryFile, RecordValuesMatchTheirCompactText)
{
    auto entry = test_support::history_entry("h");
    // An infinite value makes the comparison sharper: the JSON value and the direct text must both
    // turn it into the same null.
    entry.recognition.durationSeconds = std::numeric_limits<double>::infinity();
    // A span over the single entry makes a list of one, so the brackets are added by hand on the
    // other side.
    EXPECT_EQ("[" + core::json::write_compact(entry.to_json_value()) + "]", desktop::history_to_json(std::span(&entry, 1)));
    desktop::DictionaryEntry word { .id = "dict-1-2", .spoken = "欧凯", .replacement = "OK", .createdAt = 1, .updatedAt = 2 };
    // The expected text is written out here, so two forms that agreed on a wrong key order would
    // still be caught.
    EXPECT_EQ(core::json::write_compact(word.to_json_value()), R"({"id":"dict-1-2","spoken":"欧凯","replacement":"OK","createdAt":1,"updatedAt":2})");
    EXPECT_EQ(desktop::dictionary_to_json(std::span(&word, 1)), R"([{"id":"dict-1-2","spoken":"欧凯","replacement":"OK","createdAt":1,"updatedAt":2}])");
    // Two ways to the same text for the settings: through a JSON value and directly. A setting
    // added to one and forgotten in the other fails here.
    EXPECT_EQ(core::json::write_compact(desktop::Settings {}.to_json_value()), desktop::Settings {}.to_json());
}

}

/*
 * Checks how transcribed text is split into tokens, meaning lower-cased runs of letters and
 * numbers. The same idea decides whether a text holds speech and whether it merely repeats words
 * from the dictionary.
 */
#include "desktop/repository/recognized_speech.h"

#include <gtest/gtest.h>

namespace desktop {
namespace {

TEST(RecognizedSpeech, LettersAndNumbersOfAnyScriptCountAndNothingElse)
{
    struct Case {
        char const* text;
        bool speech;
    };
    for (auto const& c : std::initializer_list<Case> {
             { "Hello", true },
             { "你好", true },
             { "42", true },
             { "Ⅻ", true },   // Nl
             { "½", true },   // No
             { "é", true },
             { "，。！？ ... —", false },
             { " \t\n", false },
             { "", false },
             { "🙂 ♪", false },
             { "\xff\xfe", false }, // not UTF-8
         }) {
        EXPECT_EQ(has_recognized_speech(c.text), c.speech) << c.text;
    }
}

TEST(RecognizedSpeech, TokensAreLowerCasedRunsOfLettersAndNumbers)
{
    EXPECT_EQ(context_tokens("Hello, 世界! 42"), (std::vector<std::string> { "hello", "世界", "42" }));
    EXPECT_EQ(context_tokens("ZETA zeta-Zeta"), (std::vector<std::string> { "zeta", "zeta", "zeta" })) << "repeats stay";
    // Each capital sigma is the same letter, yet the last one must become ς because it ends the
    // word. Lower-casing one character at a time could not tell.
    EXPECT_EQ(context_tokens("ΣΑΣ"), (std::vector<std::string> { "σας" })) << "the full mapping, final sigma";
    EXPECT_TRUE(context_tokens("，。 ...").empty());
}

TEST(RecognizedSpeech, OnlyATextMadeOfDictionaryTokensIsDictionaryOnly)
{
    std::vector<DictionaryEntry> const zeta { { .id = "1", .spoken = "Zeta", .replacement = "泽塔 Z" } };
    struct Case {
        char const* text;
        std::vector<DictionaryEntry> dictionary;
        bool only;
    };
    // Both sides of an entry count, so "z" matches the Z in the replacement. One foreign token is
    // enough for false. A text without tokens is false too, and an entry made of punctuation adds
    // nothing to match.
    for (auto const& c : std::initializer_list<Case> {
             { "zeta", zeta, true },
             { "Zeta，泽塔。", zeta, true },
             { "z", zeta, true },
             { "zeta 你好", zeta, false },
             { "zeta", {}, false },
             { "。", zeta, false },
             { "zeta", { { .id = "2", .spoken = "，", .replacement = "。" } }, false },
         }) {
        EXPECT_EQ(is_dictionary_only_transcription(c.text, c.dictionary), c.only) << c.text;
    }
    // Spoken tokens come before those of the replacement.
    EXPECT_EQ(dictionary_vocabulary(zeta), (std::vector<std::string> { "zeta", "泽塔", "z" }));
}

}
}

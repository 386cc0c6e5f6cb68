/*
 * Runs the whole clean-up through cleanup_text_with_fillers and checks the original text, the
 * cleaned text and the changed flag. Each suite feeds CleanupCase values to one shared test body,
 * which cleans the text with the bare dictionary pairs and then twice more with a single
 * CompiledDictionary. The cases also fix how the steps work together, such as the dictionary
 * acting before spoken marks are read, and the input coming back as it was when cleaning would
 * leave nothing.
 */
#include "core/cleanup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using core::CleanupOptions;
using core::DictionaryReplacement;

std::vector<std::string> const DEFAULT_FILLERS { "嗯", "呃", "额", "那个", "就是", "you know", "um", "uh", "er", "like" };

// The starting point for most cases. A case that tests a switch writes out its own options, and a
// switch left out there counts as off.
constexpr CleanupOptions ALL_ON { .enabled = true, .remove_fillers = true, .remove_repetitions = true, .spoken_punctuation = true };

// The fields are filled by position, so a case that sets only the options must still write {} for
// the dictionary, and one that sets only the fillers must write ALL_ON before them.
struct CleanupCase {
    // Becomes part of the test's name, so it may hold only ASCII letters, digits and underscores
    // and must be unique within its suite.
    std::string name;
    std::string text;
    std::string cleaned;
    std::vector<DictionaryReplacement> dictionary {};
    CleanupOptions options = ALL_ON;
    std::vector<std::string> fillers = DEFAULT_FILLERS;
};

class Cleanup : public testing::TestWithParam<CleanupCase> { };

TEST_P(Cleanup, CleansTheTranscript)
{
    CleanupCase const& c = GetParam();
    core::CleanupResult result = core::cleanup_text_with_fillers(c.text, c.options, c.dictionary, c.fillers);
    EXPECT_EQ(result.original, c.text);
    EXPECT_EQ(result.cleaned, c.cleaned);
    // The flag must mean exactly that the cleaned text differs from the input. It is not enough
    // that some step ran or replaced something by itself.
    EXPECT_EQ(result.changed, c.cleaned != c.text);

    // The dictionary compiled once gives the same result, text after text.
    core::CompiledDictionary const compiled(c.dictionary);
    // The first round could leave something behind in the compiled dictionary; the second, on the
    // same text, would show it.
    for (int round = 0; round < 2; ++round) {
        core::CleanupResult again = core::cleanup_text_with_fillers(c.text, c.options, compiled, c.fillers);
        EXPECT_EQ(again.original, result.original);
        EXPECT_EQ(again.cleaned, result.cleaned);
        EXPECT_EQ(again.changed, result.changed);
    }
}

// In the first case, taking out "嗯" leaves a "，" at the start, which is stripped; the two spoken
// words become marks, and the blanks around them close up. "UM, yes" keeps its comma, because an
// ASCII comma is not stripped from the start. A text that is only a filler or only white space
// would clean to nothing and therefore comes back unchanged.
INSTANTIATE_TEST_SUITE_P(Examples, Cleanup,
    testing::Values(
        CleanupCase { "FillerAndSpokenMarks", "嗯，我想说 逗号 明天开会 句号", "我想说，明天开会。" },
        CleanupCase { "SpokenWordTouchingText", "今天天气很好句号", "今天天气很好句号" },
        CleanupCase { "SpokenWordAfterBlank", "今天天气很好 句号", "今天天气很好。" },
        CleanupCase { "SpokenWordsTouchingEachOther", "逗号逗号", "逗号逗号" },
        CleanupCase { "SpokenMarkBetweenEnglish", "hello 逗号 world", "hello，world" },
        CleanupCase { "FillerAndRepetitions", "um I I think think so", "I think so" },
        CleanupCase { "RepetitionsIgnoreCase", "Hello hello HELLO", "Hello" },
        CleanupCase { "RepetitionKeyWithoutPunctuation", "think, think", "think," },
        CleanupCase { "DoubledFillerTouchesItself", "嗯嗯，好的", "嗯嗯，好的" },
        CleanupCase { "DoubledTwoCharacterFiller", "那个那个", "那个那个" },
        CleanupCase { "SeparateFillers", "嗯 嗯 好", "好" },
        CleanupCase { "ChineseRepetitionKeepsItsSpace", "我 我 想", "我 想" },
        CleanupCase { "OnlyAFiller", "嗯", "嗯" },
        CleanupCase { "OnlyWhiteSpace", " \u3000\n ", " \u3000\n " },
        CleanupCase { "FillerLikeBetweenBlanks", "I like it", "I it" },
        CleanupCase { "FillerIgnoresAsciiCase", "UM, yes", ", yes" },
        CleanupCase { "MarksNeverMerge", "我想，嗯，去", "我想，，去" },
        CleanupCase { "NoSpaceBeforeBrackets", "你好 （ 世界 ）", "你好（ 世界）" },
        CleanupCase { "LinesTidied", "第一行  \n\n  第二行 ， 结束 。  ", "第一行\n第二行，结束。" },
        CleanupCase { "CarriageReturnsAndFinalBreak", "hello\r\nworld\n", "hello\nworld" },
        CleanupCase { "DisabledLeavesEverything", "  a  b ", "  a  b ", {}, { .enabled = false, .remove_fillers = true, .remove_repetitions = true, .spoken_punctuation = true } },
        CleanupCase { "EnabledAloneNormalises", "  a  b ", "a b", {}, { .enabled = true } },
        CleanupCase { "EmptyText", "", "" }),
    [](auto const& info) { return info.param.name; });

// The order of the pairs decides these results. Were "模型" applied before "大模型", "用大模型和模型" would
// become "用大model和model" and the longer form would never match. With equal lengths the dictionary
// order decides who gets the shared "-" in "a-b". A pair also sees what earlier ones wrote: "ab-"
// becomes "x-y", and then "y" becomes "z". Since "逗号" is rewritten by the dictionary first, no
// spoken mark is left to replace.
INSTANTIATE_TEST_SUITE_P(Dictionary, Cleanup,
    testing::Values(
        CleanupCase { "WordFormIsCaseSensitiveAndWhole", "用 Gpt 和 gpt", "用 Gpt 和 GPT-5", { { "gpt", "GPT-5" } } },
        CleanupCase { "WordFormNotInsideAWord", "chatgpt", "chatgpt", { { "gpt", "GPT-5" } } },
        CleanupCase { "OtherFormAnywhere", "这样欧凯吗", "这样OK吗", { { "欧凯", "OK" } } },
        CleanupCase { "LongerFormFirst", "用大模型和模型", "用LLM和model", { { "模型", "model" }, { "大模型", "LLM" } } },
        CleanupCase { "DictionaryBeforeSpokenMarks", "A 逗号", "A douhao", { { "逗号", "douhao" } } },
        CleanupCase { "BlankFormIgnored", "a b", "a b", { { " \u3000", "X" }, { "", "Y" } } },
        // Ordered by bytes, not characters: "c模" (4 bytes, 2 characters)
        // goes before "abc" (3 bytes, 3 characters).
        CleanupCase { "OrderedByByteLength", "abc模", "abY", { { "abc", "X" }, { "c模", "Y" } } },
        CleanupCase { "EqualLengthsKeepDictionaryOrder", "a-b", "1b", { { "a-", "1" }, { "-b", "2" } } },
        CleanupCase { "EqualLengthsKeepDictionaryOrderReversed", "a-b", "a2", { { "-b", "2" }, { "a-", "1" } } },
        CleanupCase { "LaterPairsSeeEarlierOutput", "ab-", "x-z", { { "y", "z" }, { "ab-", "x-y" } } },
        // The untrimmed form is what is searched for.
        CleanupCase { "FormKeptUntrimmed", "说 欧凯 吧 欧凯", "说OK吧 欧凯", { { " 欧凯 ", "OK" } } },
        CleanupCase { "ReadOnlyWhenEnabled", "gpt", "gpt", { { "gpt", "GPT" } }, { .enabled = false } }),
    [](auto const& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(Switches, Cleanup,
    testing::Values(
        CleanupCase { "FillersOnlyWhenSwitchedOn", "um yes", "um yes", {}, { .enabled = true, .remove_repetitions = true, .spoken_punctuation = true } },
        CleanupCase { "SpokenMarksOnlyWhenSwitchedOn", "好 句号", "好 句号", {}, { .enabled = true, .remove_fillers = true, .remove_repetitions = true } },
        CleanupCase { "RepetitionsOnlyWhenSwitchedOn", "a a", "a a", {}, { .enabled = true, .remove_fillers = true, .spoken_punctuation = true } },
        CleanupCase { "FillersTrimmedAndBlankOnesSkipped", "so UM yes", "so yes", {}, ALL_ON, { "  um\u3000", "", " \t" } },
        // A non-ASCII filler matches exactly; an ASCII one ignores A-Z case.
        CleanupCase { "NonAsciiFillerIsExact", "Ähm ja ähm", "Ähm ja", {}, ALL_ON, { "ähm" } },
        CleanupCase { "MultiWordFiller", "well You Know it", "well it", {}, ALL_ON, { "you know" } },
        CleanupCase { "FillerInsideAWordStays", "umbrella 嗯啊", "umbrella 嗯啊", {}, ALL_ON },
        CleanupCase { "FillersAtBothEnds", "呃 我们 就是", "我们" },
        CleanupCase { "FillerBetweenMarks", "好，那个。", "好，。" },
        CleanupCase { "EverythingCleansAway", "嗯 \n 呃，，", "嗯 \n 呃，，" },
        CleanupCase { "OnlyLeadingMarksLeft", "，，", "，，" }),
    [](auto const& info) { return info.param.name; });

// The first case needs every step: "chatgpt" gets its dictionary spelling, "嗯" and "um" go, the
// second "code" is dropped as a repetition, and both spoken words become marks without blanks
// around them. In "好的， 好的。 谢谢" the repeated word takes its own "。" with it, and the first keeps
// its "，". Ill-formed bytes pass through as they are, yet two equal ones in a row still count as a
// repetition.
INSTANTIATE_TEST_SUITE_P(Mixed, Cleanup,
    testing::Values(
        CleanupCase { "ChineseAndEnglish", "嗯 我们用 chatgpt 写 code code 逗号 然后 um 提交 PR 句号",
            "我们用 ChatGPT 写 code，然后 提交 PR。", { { "chatgpt", "ChatGPT" } } },
        CleanupCase { "LineBreaksSpoken", "第一点 换行 第二点 换行符 结束", "第一点\n第二点\n结束" },
        CleanupCase { "IdeographicSpaces", "你好\u3000\u3000世界\u3000句号", "你好 世界。" },
        CleanupCase { "RepetitionAcrossPunctuation", "好的， 好的。 谢谢", "好的，谢谢" },
        CleanupCase { "IllFormedBytesCarried", "\xFF 嗯 \xFE \xFE", "\xFF \xFE" }),
    [](auto const& info) { return info.param.name; });

TEST(CleanupResult, ReadsNeitherSequenceWhenDisabled)
{
    // With clean-up off the dictionary and fillers play no part at all.
    std::vector<DictionaryReplacement> const dictionary { { "a", "b" } };
    // Either the dictionary or the trimming of blanks would alter this text, so getting " a " back
    // shows that the main switch stops both.
    core::CleanupResult result = core::cleanup_text_with_fillers(" a ", { .enabled = false }, dictionary, DEFAULT_FILLERS);
    EXPECT_EQ(result.cleaned, " a ");
    EXPECT_FALSE(result.changed);
}

}

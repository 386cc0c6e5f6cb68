/*
 * Pins each clean-up step on its own, with exact input and output and without the switches of the
 * full clean-up. The steps rely on one another's tidying: phrase removal leaves the blanks around
 * the words it takes out, and the steps for repetitions and white space close them up. The last
 * test fixes the set of punctuation characters by walking through the whole code space.
 */
#include "core/cleanup.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

struct TextCase {
    std::string text;
    std::string expected;
};

TEST(CleanupSteps, SpokenPunctuationTable)
{
    struct Row {
        std::string spoken;
        std::string mark;
    };
    // "换行" is also the beginning of "换行符". It must not match in there, since "符" is neither white
    // space nor punctuation; otherwise a stray "符" would stay behind the line feed.
    Row const rows[] = {
        { "换行符", "\n" },
        { "换行", "\n" },
        { "逗号", "，" },
        { "句号", "。" },
        { "问号", "？" },
        { "感叹号", "！" },
        { "冒号", "：" },
        { "分号", "；" },
        { "顿号", "、" },
        { "左括号", "（" },
        { "右括号", "）" },
    };
    for (Row const& row : rows) {
        // Alone, between blanks, between marks, and touching other text.
        EXPECT_EQ(core::replace_spoken_punctuation(row.spoken), row.mark) << row.spoken;
        EXPECT_EQ(core::replace_spoken_punctuation("a " + row.spoken + " b"), "a " + row.mark + " b") << row.spoken;
        EXPECT_EQ(core::replace_spoken_punctuation("好，" + row.spoken + "。"), "好，" + row.mark + "。") << row.spoken;
        // Contact on one side is enough to keep the word as text. This line tests the side before
        // it, the next one the side after it.
        EXPECT_EQ(core::replace_spoken_punctuation("好" + row.spoken), "好" + row.spoken) << row.spoken;
        EXPECT_EQ(core::replace_spoken_punctuation(row.spoken + "x"), row.spoken + "x") << row.spoken;
    }
}

TEST(CleanupSteps, SpokenPunctuationBoundaries)
{
    // Both sides of a spoken word must be white space, punctuation or an end of the text. In
    // "逗号逗号" each word touches the other, so neither changes, while an ASCII comma between them
    // frees both. White space here takes in U+3000, U+0085 and U+2028 as well as the blank.
    TextCase const cases[] = {
        { "", "" },
        { "逗号逗号", "逗号逗号" },
        { "逗号 逗号", "， ，" },
        { "逗号,逗号", "，,，" },
        { "\u3000句号\u3000", "\u3000。\u3000" },
        { "\u0085问号\u2028", "\u0085？\u2028" },
        // A row's own marks count as punctuation for the rows after it:
        // "句号" next to a freshly written "，" is replaced.
        { "逗号句号", "逗号句号" },
        { "（逗号）", "（，）" },
        // Book-title marks and corner brackets are not punctuation.
        { "《句号》", "《句号》" },
        { "「句号」", "「句号」" },
        { "换行符号", "换行符号" },
        { "a 换行符 b", "a \n b" },
    };
    for (TextCase const& c : cases)
        EXPECT_EQ(core::replace_spoken_punctuation(c.text), c.expected) << c.text;
}

// The step only swaps words for marks and leaves the blank between them. Closing that gap falls to
// normalize_whitespace_and_punctuation.
TEST(CleanupSteps, SpokenMarksSeeTheOutputOfEarlierRows)
{
    // "逗号" becomes "，" first; "句号" then stands after a mark.
    EXPECT_EQ(core::replace_spoken_punctuation("逗号 句号"), "， 。");
    // Within one row the neighbours come from the text the row started
    // with, so the second "逗号" still touches the first.
    EXPECT_EQ(core::replace_spoken_punctuation(" 逗号逗号 "), " 逗号逗号 ");
}

TEST(CleanupSteps, DictionaryEntry)
{
    struct DictionaryCase {
        std::string text;
        std::string from;
        std::string to;
        std::string expected;
    };
    // The match is case sensitive, so "Gpt" stays. A form such as "gpt" must not touch an ASCII
    // letter or digit, which spares "chatgpt" and "gpt4", but an underscore, a hyphen or a Chinese
    // character beside it is no obstacle. Forms such as "欧凯" and "a-" are replaced wherever they
    // occur, even directly after a letter.
    DictionaryCase const cases[] = {
        { "用 gpt 和 Gpt", "gpt", "GPT", "用 GPT 和 Gpt" },
        { "chatgpt gpt4 gpt", "gpt", "GPT", "chatgpt gpt4 GPT" },
        { "gpt,gpt.gpt", "gpt", "GPT", "GPT,GPT.GPT" },
        { "中gpt文", "gpt", "GPT", "中GPT文" },
        { "_gpt_", "gpt", "GPT", "_GPT_" },
        { "v2 v22 2v2", "v2", "V2", "V2 v22 2v2" },
        { "这样欧凯吗欧凯", "欧凯", "OK", "这样OK吗OK" },
        { "gpt-4o 和 gpt-4o-mini", "gpt-4o", "GPT-4o", "GPT-4o 和 GPT-4o-mini" },
        { "a b a b", "a b", "ab", "ab ab" },
        // Non-overlapping, left to right.
        { "aaaa-", "a-", "X", "aaaX" },
        { "嗯嗯嗯", "嗯嗯", "A", "A嗯" },
        { "", "gpt", "GPT", "" },
        { "gpt", "gpt", "", "" },
    };
    for (DictionaryCase const& c : cases)
        EXPECT_EQ(core::replace_dictionary_entry(c.text, c.from, c.to), c.expected) << c.text << " / " << c.from;
}

TEST(CleanupSteps, PhraseAtBoundaries)
{
    struct PhraseCase {
        std::string text;
        std::string phrase;
        bool ascii_case_insensitive;
        std::string expected;
    };
    // Only the phrase itself goes, so "嗯 嗯 好" keeps both blanks in front of "好". A doubled "嗯嗯"
    // stays, because each half touches the other. The blank inside "you know" is matched
    // literally, so an ideographic space in its place does not match.
    PhraseCase const cases[] = {
        { "um yes", "um", true, " yes" },
        { "UM, yes", "um", true, ", yes" },
        { "Um um", "um", false, "Um " },
        { "umbrella um", "um", true, "umbrella " },
        { "yes, um.", "um", true, "yes, ." },
        { "嗯，好的", "嗯", false, "，好的" },
        { "嗯嗯，好的", "嗯", false, "嗯嗯，好的" },
        { "嗯 嗯 好", "嗯", false, "  好" },
        { "好的嗯", "嗯", false, "好的嗯" },
        { "You Know, it", "you know", true, ", it" },
        { "you\u3000know", "you know", true, "you\u3000know" },
        // Only A-Z fold: not letters outside ASCII.
        { "ÄHM ähm", "ähm", true, "ÄHM " },
        { "[um] {um}", "um", true, "[] {}" },
        // An occurrence that starts inside a rejected one is still found.
        { "ba a a", "a a", false, "ba " },
        { "ummum um", "um", true, "ummum " },
    };
    for (PhraseCase const& c : cases)
        EXPECT_EQ(core::remove_phrase_at_boundaries(c.text, c.phrase, c.ascii_case_insensitive), c.expected)
            << c.text << " / " << c.phrase;
}

// An empty pattern would fit at every position, so each function has to treat it as nothing to do.
// With an empty text as well, the result is still empty.
TEST(CleanupSteps, EmptyPatternLeavesTheTextAsItIs)
{
    std::string const text = "gpt 嗯 a";
    EXPECT_EQ(core::replace_dictionary_entry(text, "", "X"), text);
    EXPECT_EQ(core::remove_phrase_at_boundaries(text, "", false), text);
    EXPECT_EQ(core::remove_phrase_at_boundaries(text, "", true), text);
    EXPECT_EQ(core::remove_phrase_at_boundaries("", "", true), "");
}

TEST(CleanupSteps, AdjacentRepetitions)
{
    // Neighbours are compared without case and without surrounding punctuation, and the first
    // spelling is kept. A token made only of marks has nothing to compare: ", , a" keeps both
    // commas, and in "a , a" the comma does not shield the second "a", which goes. Comparison
    // starts again on each line, so "a a\na a" becomes "a\na". Case folding matches both forms of
    // the small sigma but does not expand "ß" to "ss".
    TextCase const cases[] = {
        { "", "" },
        { "I I think think so", "I think so" },
        { "Hello hello HELLO", "Hello" },
        { "think, think", "think," },
        { "a , a", "a ," },
        { ", , a", ", , a" },
        { "a b a", "a b a" },
        { "我 我 想", "我 想" },
        { "我我我", "我我我" },
        { "“好” 好！", "“好”" },
        { "ΣΑΣ σας", "ΣΑΣ" },
        { "Straße STRASSE", "Straße STRASSE" },
        { "  a   b  ", "a b" },
        { "a\u3000a\u00A0b", "a b" },
        { "a a\na a", "a\na" },
        { "a\n\n\nb", "a\n\n\nb" },
        { "a\r\nb\n", "a\nb" },
        { "\n", "" },
        { "\n\n", "\n" },
        // A final empty line stays an empty line: only one line feed goes.
        { "a\n\n", "a\n" },
    };
    for (TextCase const& c : cases)
        EXPECT_EQ(core::remove_adjacent_repetitions(c.text), c.expected) << c.text;
}

TEST(CleanupSteps, WhitespaceAndPunctuation)
{
    // Blanks before a listed mark go; blanks after it go only for marks such as "，" and "。", not
    // for ASCII ones, "…" or an opening bracket. Leading "，", "、", "；" and "：" are stripped, so
    // "，，" ends up empty, but a leading "。" or ASCII comma stays. Empty lines are dropped here,
    // whereas remove_adjacent_repetitions keeps them.
    TextCase const cases[] = {
        { "", "" },
        { "  a  b ", "a b" },
        { "你好 ， 世界 。", "你好，世界。" },
        { "你好 （ 世界 ）", "你好（ 世界）" },
        { "hello , world . ok", "hello, world. ok" },
        { "a ( b ) \" c \"", "a( b)\" c\"" },
        { "好， 的。 嗯、 是； 对： 吗？ 啊！ 哦… 呢", "好，的。嗯、是；对：吗？啊！哦… 呢" },
        { "，、；：开始", "开始" },
        { "， 、 ；开始", "开始" },
        { "。开始", "。开始" },
        { ",开始", ",开始" },
        { "，，", "" },
        { "第一行  \n\n  第二行 ， 结束 。  ", "第一行\n第二行，结束。" },
        { "hello\r\nworld\n", "hello\nworld" },
        { "a\r\n\r\n", "a" },
        { "a\u3000\u3000b\u2028c", "a b c" },
        // Marks outside the set keep the space before them.
        { "a –b 《c》 ～", "a –b 《c》 ～" },
        // A carriage return inside a line is white space like any other.
        { "a\rb", "a b" },
    };
    for (TextCase const& c : cases)
        EXPECT_EQ(core::normalize_whitespace_and_punctuation(c.text), c.expected) << c.text;
}

TEST(CleanupSteps, PunctuationIsExactlyTheFortyNineCharacters)
{
    std::u32string const listed = U"!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~—‘’“”…、。【】！（），：；？";
    std::set<char32_t> const expected(listed.begin(), listed.end());
    // A character listed twice would vanish in the set, so the count is checked before the list is
    // used: 32 ASCII marks and 17 others.
    ASSERT_EQ(expected.size(), 49u);
    std::set<char32_t> found;
    // Goes through every value up to the last code point, surrogates included, so a character
    // accepted by mistake is found wherever it lies.
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (core::is_punctuation(c))
            found.insert(c);
    }
    EXPECT_EQ(found, expected);
    // These resemble listed characters or often stand beside them. The comparison above already
    // rules them out; here they are named one by one.
    for (char32_t c : { U'–', U'《', U'》', U'「', U'」', U'．', U'～', U' ', U'\u3000' })
        EXPECT_FALSE(core::is_punctuation(c));
}

}

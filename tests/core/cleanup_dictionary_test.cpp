/*
 * Checks the dictionary stage of the clean-up by comparing its fast route with a plain one. The
 * random tests build texts and pairs from the same few pieces and require apply_dictionary, and
 * clean-up with a CompiledDictionary, to give what pair-by-pair replacement and the bare pairs
 * give. Fixed tables then pin what random input would seldom show: the growth limit, the order of
 * the pairs and the search for many patterns at once.
 */
#include "core/cleanup_dictionary.h"
#include "core/cleanup_patterns.h"

#include "core/cleanup.h"
#include "support/random_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using core::DictionaryReplacement;

// Few distinct pieces, so that forms occur often, overlap, and are made
// anew by the replacements of other pairs.
char const* const kDictionaryPieces[] = { "a", "b", "ab", " ", "模", "型", "-" };

TEST(Dictionary, SearchingOnlyNearReplacementsMatchesApplyingEveryPair)
{
    // A fixed seed makes the engine yield the same numbers on every run, so a failing round comes
    // back when the test is run again.
    std::mt19937 random(11);
    std::uniform_int_distribution<std::size_t> form_length(1, 3);
    // The lower bound of 0 lets a pair ask for a replacement of no pieces, so deletion is tried
    // along with rewriting. The form itself asks for at least one piece.
    std::uniform_int_distribution<std::size_t> to_length(0, 3);
    std::uniform_int_distribution<std::size_t> pair_count(1, 8);
    for (int round = 0; round < 3000; ++round) {
        std::string const text = test_support::random_text(random, kDictionaryPieces, 30);
        std::vector<std::string> storage;
        std::size_t const pairs = pair_count(random);
        for (std::size_t i = 0; i < pairs; ++i) {
            storage.push_back(test_support::random_text(random, kDictionaryPieces, form_length(random)));
            storage.push_back(test_support::random_text(random, kDictionaryPieces, to_length(random)));
        }
        // The strings alternate between form and replacement: with 3 pairs storage holds 6 strings
        // and the pairs start at 0, 2 and 4. Storage is complete before the first pair is made, so
        // no later push_back can move a string that a pair may refer to.
        std::vector<DictionaryReplacement> dictionary;
        for (std::size_t i = 0; i < storage.size(); i += 2)
            dictionary.push_back({ .from = storage[i], .to = storage[i + 1] });

        // The reference gives each pair the whole output of the pair before it. It takes the order
        // from ordered_replacements, so a wrong order shared by both sides would not show here;
        // OrdersByByteLengthKeepingDictionaryOrder checks that. It also knows no growth limit, so
        // the two can only agree while the random texts stay within dictionary_output_limit.
        std::string expected = text;
        for (DictionaryReplacement const& pair : core::cleanup_detail::ordered_replacements(dictionary))
            expected = core::replace_dictionary_entry(expected, pair.from, pair.to);
        // The same WorkText carries the input in and the result out: apply_dictionary leaves its
        // output in work.text.
        core::cleanup_detail::WorkText work { .text = text, .scratch = {} };
        core::cleanup_detail::apply_dictionary(work, dictionary);
        ASSERT_EQ(work.text, expected) << "round " << round << " text «" << text << "»";
    }
}

// Pairs whose replacements hold the next pair's spoken form many times
// multiply the text's length pair after pair; a pair that would take it
// past the limit is left out, and the pairs after it still apply.
TEST(Dictionary, APairThatWouldGrowTheTextPastTheLimitIsLeftOut)
{
    // Repeats a piece count times. The length in bytes also depends on the piece: 60 times "乙" is
    // 180 bytes, since the character takes 3 bytes in UTF-8.
    auto times = [](std::size_t count, std::string_view piece) {
        std::string text;
        for (std::size_t i = 0; i < count; ++i)
            text += piece;
        return text;
    };
    std::string const sixty_yi = times(60, "乙");
    std::string const sixty_bing = times(60, "丙");
    std::string const sixty_ding = times(60, "丁");
    std::string const sixteen_equals = times(16, "=");
    struct Case {
        char const* name;
        std::string text;
        std::vector<DictionaryReplacement> dictionary;
        std::string expected;
    };
    // Forms in one dictionary here have equal byte lengths, so the pairs run in the order written.
    // In the last case "-+" becomes "+++" by the first pair, and the second turns each of the
    // three "+" into "==", which gives six "=".
    std::vector<Case> const cases {
        // 3 bytes -> 180 -> 10,800 (within 16 times 3 and 64 KiB) ->
        // 648,000: the third pair is left out, the fourth still sees the
        // text the second left.
        { "a chain past the limit", "甲", { { "甲", sixty_yi }, { "乙", sixty_bing }, { "丙", sixty_ding }, { "丙", "戊" } },
            times(3'600, "戊") },
        // The limit grows with the text: 16 times 10,000 bytes is kept.
        { "sixteen times a long text", times(10'000, "-"), { { "-", sixteen_equals } }, times(160'000, "=") },
        { "a chain within the limit", "-+", { { "-", "++" }, { "+", "==" } }, "======" },
    };
    for (Case const& c : cases) {
        core::cleanup_detail::WorkText work { .text = c.text, .scratch = {} };
        core::cleanup_detail::apply_dictionary(work, c.dictionary);
        // The sizes are compared first, so a failure shows two numbers. The texts are compared as
        // a plain bool because EXPECT_EQ would print both of them, up to 160,000 bytes each.
        EXPECT_EQ(work.text.size(), c.expected.size()) << c.name;
        EXPECT_TRUE(work.text == c.expected) << c.name;
        // The limit is worked out from the length of the input, not from the length some earlier
        // pair has reached.
        EXPECT_LE(work.text.size(), core::cleanup_detail::dictionary_output_limit(c.text.size())) << c.name;
    }
}

TEST(Dictionary, CompiledOnceCleansEveryTextAsTheBarePairsDo)
{
    // One matcher serves text after text: nothing one clean-up found may
    // leak into the next.
    std::mt19937 random(23);
    std::uniform_int_distribution<std::size_t> form_length(1, 3);
    std::uniform_int_distribution<std::size_t> to_length(0, 3);
    // Both fillers are also dictionary pieces, so a replacement can create or destroy a filler,
    // and a wrong dictionary result can change what the later steps do.
    std::vector<std::string> const fillers { "a", "模" };
    constexpr core::CleanupOptions all_on { .enabled = true, .remove_fillers = true, .remove_repetitions = true, .spoken_punctuation = true };
    for (int dictionaries = 0; dictionaries < 50; ++dictionaries) {
        std::vector<std::string> storage;
        for (std::size_t i = 0; i < 12; ++i) {
            storage.push_back(test_support::random_text(random, kDictionaryPieces, form_length(random)));
            storage.push_back(test_support::random_text(random, kDictionaryPieces, to_length(random)));
        }
        std::vector<DictionaryReplacement> dictionary;
        for (std::size_t i = 0; i < storage.size(); i += 2)
            dictionary.push_back({ .from = storage[i], .to = storage[i + 1] });
        // Built outside the loop over the texts on purpose: one object has to serve all 40. Built
        // anew for each text, it could not show state carried over from the text before.
        core::CompiledDictionary const compiled(dictionary);
        for (int texts = 0; texts < 40; ++texts) {
            std::string const text = test_support::random_text(random, kDictionaryPieces, 30);
            core::CleanupResult const bare = core::cleanup_text_with_fillers(text, all_on, dictionary, fillers);
            core::CleanupResult const cached = core::cleanup_text_with_fillers(text, all_on, compiled, fillers);
            ASSERT_EQ(cached.cleaned, bare.cleaned) << "text «" << text << "»";
            // The flag is compared as well as the text, since callers can read it without
            // comparing strings themselves.
            ASSERT_EQ(cached.changed, bare.changed);
        }
    }
}

// Longer forms come first, counted in bytes: "大模型" has 9, "模型" 6, "abc" 3, "ab" and "cd" 2 each.
// The last two tie and keep their dictionary order. The blank form and the empty one are dropped
// altogether, although a blank is one byte long.
TEST(Dictionary, OrdersByByteLengthKeepingDictionaryOrder)
{
    std::vector<DictionaryReplacement> const dictionary {
        { "ab", "1" }, { " ", "blank" }, { "模型", "2" }, { "cd", "3" }, { "大模型", "4" }, { "abc", "5" }, { "", "6" },
    };
    std::vector<std::string_view> froms;
    for (DictionaryReplacement const& pair : core::cleanup_detail::ordered_replacements(dictionary))
        froms.push_back(pair.from);
    EXPECT_EQ(froms, (std::vector<std::string_view> { "大模型", "模型", "abc", "ab", "cd" }));
}

TEST(PatternSet, TellsWhichPatternsOccur)
{
    // The entry occurred[i] belongs to patterns[i], and a pattern counts as found if it lies in at
    // least one of the texts. In "ushers", "she" starts at 1 and "he" and "hers" at 2, while "his"
    // is absent. A pattern listed twice is marked at both indexes.
    struct Case {
        std::vector<std::string_view> patterns;
        std::vector<std::string_view> texts;
        std::vector<bool> occurred;
    };
    Case const cases[] = {
        { { "he", "she", "his", "hers" }, { "ushers" }, { true, true, false, true } },
        { { "a", "aa", "aaa" }, { "aa" }, { true, true, false } },
        { { "模型", "大模型", "型" }, { "用大模" }, { false, false, false } },
        { { "模型", "大模型", "型" }, { "用大模", "型号" }, { false, false, true } },
        { { "abc", "abc", "bc" }, { "xabcx" }, { true, true, true } },
        // Each search starts afresh: a pattern split over two texts is not
        // found.
        { { "ab" }, { "xa", "bx" }, { false } },
        { { "b", "ab" }, { "ab", "ab" }, { true, true } },
    };
    for (Case const& c : cases) {
        core::cleanup_detail::PatternSet const set(c.patterns);
        // The findings live in the marks, apart from the set. The marks are kept over all texts of
        // a case, so "型" is found through "型号" even though "用大模" came first, while "模型", split
        // between the two, is not.
        core::cleanup_detail::PatternMarks marks(set);
        for (std::string_view text : c.texts)
            set.search(text, marks);
        for (std::size_t i = 0; i < c.patterns.size(); ++i)
            EXPECT_EQ(marks.occurred(i), c.occurred[i]) << c.patterns[i];
        // A second search of the same set starts with nothing found.
        core::cleanup_detail::PatternMarks fresh(set);
        for (std::size_t i = 0; i < c.patterns.size(); ++i)
            EXPECT_FALSE(fresh.occurred(i)) << c.patterns[i];
    }
}

}

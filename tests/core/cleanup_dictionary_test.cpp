#include "core/cleanup_dictionary.h"
#include "core/cleanup_patterns.h"

#include "core/cleanup.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using core::DictionaryReplacement;

std::string random_text(std::mt19937& random, std::size_t pieces)
{
    // Few distinct pieces, so that forms occur often, overlap, and are
    // made anew by the replacements of other pairs.
    static char const* const alphabet[] = { "a", "b", "ab", " ", "模", "型", "-" };
    std::uniform_int_distribution<std::size_t> pick(0, std::size(alphabet) - 1);
    std::string text;
    for (std::size_t i = 0; i < pieces; ++i)
        text += alphabet[pick(random)];
    return text;
}

TEST(Dictionary, SearchingOnlyNearReplacementsMatchesApplyingEveryPair)
{
    std::mt19937 random(11);
    std::uniform_int_distribution<std::size_t> form_length(1, 3);
    std::uniform_int_distribution<std::size_t> to_length(0, 3);
    std::uniform_int_distribution<std::size_t> pair_count(1, 8);
    for (int round = 0; round < 3000; ++round) {
        std::string const text = random_text(random, 30);
        std::vector<std::string> storage;
        std::size_t const pairs = pair_count(random);
        for (std::size_t i = 0; i < pairs; ++i) {
            storage.push_back(random_text(random, form_length(random)));
            storage.push_back(random_text(random, to_length(random)));
        }
        std::vector<DictionaryReplacement> dictionary;
        for (std::size_t i = 0; i < storage.size(); i += 2)
            dictionary.push_back({ .from = storage[i], .to = storage[i + 1] });

        std::string expected = text;
        for (DictionaryReplacement const& pair : core::cleanup_detail::ordered_replacements(dictionary))
            expected = core::replace_dictionary_entry(expected, pair.from, pair.to);
        core::cleanup_detail::WorkText work { .text = text, .scratch = {} };
        core::cleanup_detail::apply_dictionary(work, dictionary);
        ASSERT_EQ(work.text, expected) << "round " << round << " text «" << text << "»";
    }
}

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
        core::cleanup_detail::PatternSet set(c.patterns);
        for (std::string_view text : c.texts)
            set.search(text);
        for (std::size_t i = 0; i < c.patterns.size(); ++i)
            EXPECT_EQ(set.occurred(i), c.occurred[i]) << c.patterns[i];
    }
}

}

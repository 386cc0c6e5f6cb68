/*
 * Checks how dictionary entries are packed into one space-separated string of limited length.
 * Entries go by longest spoken form first, each giving its replacement and then its spoken form. A
 * term is left out when it is blank, repeats an earlier one apart from capitals, or would pass the
 * limit, and packing goes on after it. When no term is left the answer is nullopt, not an empty
 * string.
 */
#include "desktop/repository/dictionary_context.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using desktop::DictionaryEntry;

// Keeps the given order, which decides between spoken forms of equal length.
std::vector<DictionaryEntry> entries(std::vector<std::pair<std::string, std::string>> const& pairs)
{
    std::vector<DictionaryEntry> list;
    for (auto const& [spoken, replacement] : pairs)
        list.push_back({ .id = "dict-0-" + std::to_string(list.size()), .spoken = spoken, .replacement = replacement, .createdAt = 0, .updatedAt = 0 });
    return list;
}

struct ContextCase {
    char const* name;
    std::vector<std::pair<std::string, std::string>> dictionary;
    std::size_t max;
    std::optional<std::string> expected;
};

TEST(DictionaryContext, PacksTermsLongestSpokenFirst)
{
    // With limit 6, "gpt" is the longer spoken form, so "GPT" comes first (3) and "gpt" repeats
    // it. A space and "OK" make 6, and "欧凯" would make 9.
    auto const ok_gpt = std::vector<std::pair<std::string, std::string>> { { "欧凯", "OK" }, { "gpt", "GPT" } };
    ContextCase const cases[] = {
        { "the spoken gpt repeats its key; 欧凯 would pass six", ok_gpt, 6, "GPT OK" },
        { "room for all", ok_gpt, 1800, "GPT OK 欧凯" },
        { "zero length gives none", ok_gpt, 0, std::nullopt },
        { "empty dictionary gives none", {}, 1800, std::nullopt },
        { "nothing fits", { { "abcdef", "abcdefg" } }, 5, std::nullopt },
        { "a later, shorter term still fits", { { "longspoken", "toolongtofit" }, { "ab", "x" } }, 5, "x ab" },
        // "i̇x" has three characters and does not fit; "İx" has two but the same
        // lower-case form, so it stays out although it would fit.
        { "a term that did not fit is still seen", { { "abc", "i\u0307x" }, { "ab", "İx" } }, 2, "ab" },
        { "the seen key ignores capitals", { { "bbbb", "ÄÖ" }, { "ää", "äö" } }, 100, "ÄÖ bbbb ää" },
        { "equal lengths keep dictionary order", { { "aa", "1" }, { "bb", "2" }, { "cc", "3" } }, 100, "1 aa 2 bb 3 cc" },
        { "terms are trimmed, blank ones dropped", { { " sp ", "  " } }, 100, "sp" },
        { "lengths count characters, not bytes", { { "词词词", "语" } }, 5, "语 词词词" },
        { "exactly at the limit", { { "abc", "de" } }, 6, "de abc" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(desktop::build_dictionary_context(entries(c.dictionary), c.max), c.expected) << c.name;
}

}

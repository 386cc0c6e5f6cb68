// The clean-up's dictionary step: every pair applied in turn, longest
// spoken form first, each pair seeing the output of the pairs before it.
//
// Internal to the clean-up. The matcher is immutable once built, so any
// thread may apply it, several at once. One search over
// the text for all spoken forms at once tells which pairs can apply at
// all; after a pair has replaced something, only the stretches around what
// it wrote are searched again, since a new occurrence of a later form must
// overlap one of them. The text is therefore scanned in full only for the
// pairs that do occur, however long the dictionary is.
#pragma once

#include "core/cleanup.h"
#include "core/cleanup_patterns.h"
#include "core/cleanup_rules.h"

#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace core::cleanup_detail {

// How long the dictionary step may make a text of `text_bytes` bytes: 16
// times as long, and 64 KiB more. Each pair sees the output of the pairs
// before it, so pairs whose replacements hold later pairs' spoken forms
// multiply the text's length, pair after pair: four single-letter forms,
// each replaced by a text of 240 letters holding the next one, would make
// one letter some three thousand million. A pair whose replacements would
// take the text past this limit is left out (the pairs after it still
// apply); no replacement a person would keep comes near it.
inline std::size_t dictionary_output_limit(std::size_t text_bytes)
{
    return text_bytes * 16 + 64 * 1024;
}

// The pairs whose spoken form is not blank after trimming, ordered by the
// byte length of the (untrimmed) form, longest first, equal lengths in
// dictionary order.
std::vector<DictionaryReplacement> ordered_replacements(std::span<DictionaryReplacement const> replacements);

// The pairs in the order they apply, owned, and the search for all their
// spoken forms at once.
class DictionaryMatcher {
public:
    explicit DictionaryMatcher(std::span<DictionaryReplacement const> replacements);

    void apply(WorkText& work) const;
    std::size_t size() const { return m_pairs.size(); }

private:
    struct Pair {
        std::string from;
        std::string to;
    };
    static std::vector<Pair> owned(std::span<DictionaryReplacement const> replacements);
    static PatternSet pattern_set_of(std::vector<Pair> const& pairs);

    std::vector<Pair> m_pairs;
    std::size_t m_longest { 0 };
    PatternSet m_set;
};

void apply_dictionary(WorkText& work, std::span<DictionaryReplacement const> replacements);

}

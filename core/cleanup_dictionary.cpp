/*
 * Compiles the pairs into one multi-pattern search and uses it to skip pairs whose form has not
 * turned up. `apply` walks the pairs in order while the marks grow, since a replacement can bring
 * in a later pair's form. A mark merely lets a pair be tried; `apply_dictionary_entry` does the
 * replacing.
 */
#include "core/cleanup_dictionary.h"

#include "core/cleanup_patterns.h"
#include "core/text.h"

#include <algorithm>
#include <string_view>

namespace core::cleanup_detail {

std::vector<DictionaryReplacement> ordered_replacements(std::span<DictionaryReplacement const> replacements)
{
    std::vector<DictionaryReplacement> ordered;
    ordered.reserve(replacements.size());
    for (DictionaryReplacement const& pair : replacements) {
        if (!trim(pair.from).empty())
            ordered.push_back(pair);
    }
    // Longest first, so that "大模型" is replaced before "模型" can take
    // its tail.
    std::stable_sort(ordered.begin(), ordered.end(),
        [](DictionaryReplacement const& a, DictionaryReplacement const& b) { return a.from.size() > b.from.size(); });
    return ordered;
}

std::vector<DictionaryMatcher::Pair> DictionaryMatcher::owned(std::span<DictionaryReplacement const> replacements)
{
    std::vector<Pair> pairs;
    for (DictionaryReplacement const& pair : ordered_replacements(replacements))
        pairs.push_back({ .from = std::string(pair.from), .to = std::string(pair.to) });
    return pairs;
}

// Keeps the order of the pairs, so that a pattern's index in the set is also its pair's index in
// `m_pairs`; `apply` relies on that.
PatternSet DictionaryMatcher::pattern_set_of(std::vector<Pair> const& pairs)
{
    std::vector<std::string_view> forms;
    forms.reserve(pairs.size());
    for (Pair const& pair : pairs)
        forms.push_back(pair.from);
    return PatternSet(forms);
}

// `m_set` is built from `m_pairs`, so it must stay declared after it.
DictionaryMatcher::DictionaryMatcher(std::span<DictionaryReplacement const> replacements)
    : m_pairs(owned(replacements))
    , m_set(pattern_set_of(m_pairs))
{
    for (Pair const& pair : m_pairs)
        m_longest = std::max(m_longest, pair.from.size());
}

void DictionaryMatcher::apply(WorkText& work) const
{
    // Must come before `reach`: with no pairs `m_longest` is 0, and subtracting 1 would wrap
    // round.
    if (m_pairs.empty())
        return;
    PatternMarks marks(m_set);
    m_set.search(work.text, marks);

    // A form that occurs after a replacement but did not before overlaps
    // the replacement text, or spans the place where an empty one stands:
    // it lies within `reach` bytes of it.
    std::size_t const reach = m_longest - 1;
    // Taken once, before the first replacement, so the limit does not grow with the text: 100
    // bytes allow 67,136 throughout.
    std::size_t const max_output = dictionary_output_limit(work.text.size());
    std::vector<std::size_t> inserted_at;
    for (std::size_t index = 0; index < m_pairs.size(); ++index) {
        if (!marks.occurred(index))
            continue;
        Pair const& pair = m_pairs[index];
        inserted_at.clear();
        if (!apply_dictionary_entry(work, pair.from, pair.to, &inserted_at, max_output))
            continue;
        std::string_view const text = work.text;

        std::size_t window_begin = 0;
        std::size_t window_end = 0;
        bool open = false;
        for (std::size_t at : inserted_at) {
            // With a longest form of 9 bytes, `reach` is 8: a 3-byte replacement at 20 gives the
            // window 12 to 31, enough for a form that shares one byte with it on either side.
            std::size_t const begin = at > reach ? at - reach : 0;
            std::size_t const end = std::min(text.size(), at + pair.to.size() + reach);
            // Windows that meet are merged, so shared bytes are searched once. The positions must
            // ascend, as `window_begin` is not moved back.
            if (open && begin <= window_end) {
                window_end = std::max(window_end, end);
                continue;
            }
            if (open)
                m_set.search(text.substr(window_begin, window_end - window_begin), marks);
            window_begin = begin;
            window_end = end;
            open = true;
        }
        if (open)
            m_set.search(text.substr(window_begin, window_end - window_begin), marks);
    }
}

void apply_dictionary(WorkText& work, std::span<DictionaryReplacement const> replacements)
{
    DictionaryMatcher(replacements).apply(work);
}

}

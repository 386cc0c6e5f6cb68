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

void apply_dictionary(WorkText& work, std::span<DictionaryReplacement const> replacements)
{
    std::vector<DictionaryReplacement> const ordered = ordered_replacements(replacements);
    if (ordered.empty())
        return;

    std::vector<std::string_view> forms;
    forms.reserve(ordered.size());
    std::size_t longest = 0;
    for (DictionaryReplacement const& pair : ordered) {
        forms.push_back(pair.from);
        longest = std::max(longest, pair.from.size());
    }
    PatternSet set(forms);
    set.search(work.text);

    // A form that occurs after a replacement but did not before overlaps
    // the replacement text, or spans the place where an empty one stands:
    // it lies within `reach` bytes of it.
    std::size_t const reach = longest - 1;
    std::vector<std::size_t> inserted_at;
    for (std::size_t index = 0; index < ordered.size(); ++index) {
        if (!set.occurred(index))
            continue;
        DictionaryReplacement const& pair = ordered[index];
        inserted_at.clear();
        apply_dictionary_entry(work, pair.from, pair.to, &inserted_at);
        std::string_view const text = work.text;

        std::size_t window_begin = 0;
        std::size_t window_end = 0;
        bool open = false;
        for (std::size_t at : inserted_at) {
            std::size_t const begin = at > reach ? at - reach : 0;
            std::size_t const end = std::min(text.size(), at + pair.to.size() + reach);
            if (open && begin <= window_end) {
                window_end = std::max(window_end, end);
                continue;
            }
            if (open)
                set.search(text.substr(window_begin, window_end - window_begin));
            window_begin = begin;
            window_end = end;
            open = true;
        }
        if (open)
            set.search(text.substr(window_begin, window_end - window_begin));
    }
}

}

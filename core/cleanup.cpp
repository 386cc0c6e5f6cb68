#include "core/cleanup.h"

#include "core/cleanup_rules.h"
#include "core/text.h"

#include <algorithm>
#include <vector>

namespace core {

namespace {

// Longest spoken form first, so that "大模型" is replaced before "模型" can
// take its tail; equal byte lengths keep dictionary order. Forms that are
// blank after trimming are left out, but the untrimmed form is what the
// text is searched for.
std::vector<DictionaryReplacement> ordered_replacements(std::span<DictionaryReplacement const> replacements)
{
    std::vector<DictionaryReplacement> ordered;
    ordered.reserve(replacements.size());
    for (DictionaryReplacement const& pair : replacements) {
        if (!trim(pair.from).empty())
            ordered.push_back(pair);
    }
    std::stable_sort(ordered.begin(), ordered.end(),
        [](DictionaryReplacement const& a, DictionaryReplacement const& b) { return a.from.size() > b.from.size(); });
    return ordered;
}

}

CleanupResult cleanup_text_with_fillers(std::string_view text, CleanupOptions const& options,
    std::span<DictionaryReplacement const> replacements, std::span<std::string const> fillers)
{
    CleanupResult result { .original = std::string(text), .cleaned = {}, .changed = false };
    if (!options.enabled) {
        result.cleaned = result.original;
        return result;
    }

    std::string work(text);
    for (DictionaryReplacement const& pair : ordered_replacements(replacements))
        cleanup_detail::apply_dictionary_entry(work, pair.from, pair.to);

    if (options.spoken_punctuation)
        cleanup_detail::apply_spoken_punctuation(work);

    if (options.remove_fillers) {
        for (std::string const& filler : fillers) {
            std::string_view const phrase = trim(filler);
            if (!phrase.empty())
                cleanup_detail::apply_phrase_removal(work, phrase, is_ascii(phrase));
        }
    }

    if (options.remove_repetitions)
        work = remove_adjacent_repetitions(work);

    work = normalize_whitespace_and_punctuation(work);

    // A transcript that cleans to nothing is worth more as it was heard.
    if (trim(work).empty())
        result.cleaned = result.original;
    else
        result.cleaned = std::move(work);
    result.changed = result.cleaned != result.original;
    return result;
}

}

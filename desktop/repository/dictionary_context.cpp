/*
 * Ranks the entries by spoken length, then offers their terms one by one to a lambda that drops
 * empty and repeated ones and appends what still fits. Text, running length and set of seen terms
 * are shared between the calls.
 */
#include "desktop/repository/dictionary_context.h"

#include "core/text.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace desktop {

std::optional<std::string> build_dictionary_context(std::span<DictionaryEntry const> entries, std::size_t max_length)
{
    if (max_length == 0 || entries.empty())
        return std::nullopt;

    struct Ranked {
        DictionaryEntry const* entry;
        std::size_t spoken_length;
    };
    std::vector<Ranked> ranked;
    ranked.reserve(entries.size());
    for (auto const& entry : entries)
        ranked.push_back({ &entry, core::scalar_count(entry.spoken) });
    // Stable, so entries of equal length keep the user's order.
    std::stable_sort(ranked.begin(), ranked.end(),
        [](Ranked const& a, Ranked const& b) { return a.spoken_length > b.spoken_length; });

    std::string context;
    // Counted in scalars like the limit, as `context.size()` would count bytes. With a limit of 10
    // and 6 used, a term of 4 needs 6 + 1 + 4 = 11 and is passed over; one of 3 fits exactly.
    std::size_t context_length = 0;
    std::unordered_set<std::string> seen;
    auto take = [&](std::string_view term) {
        if (term.empty())
            return;
        // A term counts as seen even when it does not fit, so its other
        // spelling cannot slip in later.
        if (!seen.insert(core::to_lowercase(term)).second)
            return;
        std::size_t separator = context.empty() ? 0 : 1;
        std::size_t term_length = core::scalar_count(term);
        if (context_length + separator + term_length > max_length)
            return;
        if (separator)
            context += ' ';
        context += term;
        context_length += separator + term_length;
    };
    for (auto const& item : ranked) {
        // Replacement first: when the two differ only in case, the user's spelling is the one
        // kept.
        take(core::trim(item.entry->replacement));
        take(core::trim(item.entry->spoken));
    }
    if (context.empty())
        return std::nullopt;
    return context;
}

}

/*
 * Builds immutable dictionary preparations and keeps the latest one with its revision, so the
 * matcher is compiled again only when the revision differs.
 */
#include "desktop/state/prepared_dictionary.h"

#include "core/text.h"

namespace desktop {

std::shared_ptr<PreparedDictionary const> PreparedDictionary::of(std::span<DictionaryEntry const> entries)
{
    std::vector<core::DictionaryReplacement> replacements;
    replacements.reserve(entries.size());
    for (auto const& entry : entries) {
        // An entry with a blank spoken form is kept from the matcher but stays in `entries`.
        if (!core::trim(entry.spoken).empty())
            replacements.push_back({ .from = entry.spoken, .to = entry.replacement });
    }
    return std::make_shared<PreparedDictionary const>(PreparedDictionary {
        .entries = std::vector<DictionaryEntry>(entries.begin(), entries.end()),
        .cleanup = core::CompiledDictionary(replacements),
    });
}

std::shared_ptr<PreparedDictionary const> PreparedDictionary::empty()
{
    static auto const none = of({});
    return none;
}

std::shared_ptr<PreparedDictionary const> PreparedDictionaryCache::at(std::uint64_t revision, std::span<DictionaryEntry const> entries)
{
    // The null check is needed because `m_revision` starts at 0, so a first call with revision 0
    // would otherwise return null.
    if (!m_prepared || m_revision != revision) {
        m_prepared = PreparedDictionary::of(entries);
        m_revision = revision;
    }
    return m_prepared;
}

}

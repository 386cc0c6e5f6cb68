/*
 * Hands out copies of the stored settings and dictionary data, with fallbacks when no repository
 * is open or its lock fails. The cache lock is taken inside the repository lock, so the revision
 * and the entries given to the cache belong together.
 */
#include "desktop/state/repository_preferences.h"

#include "desktop/repository/repository_state.h"
#include "desktop/state/app_state.h"

namespace desktop {

RepositoryView RepositoryView::of(AppState& state)
{
    // Holds references only, so the view must not outlive `state`.
    return { .repository_state = state.repository_state, .prepared_dictionary = state.prepared_dictionary };
}

RepositoryPreferences repository_preferences(RepositoryView stored)
{
    // The return type is spelled out because the braced returns inside cannot be deduced.
    auto read = stored.repository_state.with_locked([&](RepositoryState& current) -> RepositoryPreferences {
        if (!current.repository)
            return { .settings = settings_without_repository(), .dictionary = PreparedDictionary::empty() };
        auto const& repository = *current.repository;
        auto const& entries = repository.file().dictionary;
        auto prepared = stored.prepared_dictionary.with_locked([&](PreparedDictionaryCache& cache) {
            return cache.at(repository.dictionary_revision(), entries);
        });
        // When the cache lock fails, the dictionary is prepared for this call alone and not kept,
        // so the pointer is still not null.
        return {
            .settings = repository.file().settings,
            .dictionary = prepared ? std::move(*prepared) : PreparedDictionary::of(entries),
        };
    });
    if (!read)
        return { .settings = settings_without_repository(), .dictionary = PreparedDictionary::empty() };
    return std::move(*read);
}

RepositoryPreferences repository_preferences(AppState& state)
{
    return repository_preferences(RepositoryView::of(state));
}

std::optional<std::string> dictionary_context(RepositoryView stored)
{
    auto read = stored.repository_state.with_locked([](RepositoryState& current) -> std::optional<std::string> {
        if (!current.repository)
            return std::nullopt;
        return current.repository->dictionary_context(kDictionaryContextLimit);
    });
    // Two kinds of absence become one here: a failed lock and a hint that is itself nullopt.
    return read ? std::move(*read) : std::nullopt;
}

std::optional<std::string> dictionary_context(AppState& state)
{
    return dictionary_context(RepositoryView::of(state));
}

core::ShortcutMode stored_shortcut_mode(RepositoryView stored)
{
    // `value_or` covers only the failed lock; a missing repository is answered inside by
    // `settings_or_defaults`.
    return stored.repository_state.with_locked([](RepositoryState const& current) { return current.settings_or_defaults().shortcutMode; })
        .value_or(settings_without_repository().shortcutMode);
}

}

#include "desktop/state/repository_preferences.h"

#include "desktop/repository/repository_state.h"
#include "desktop/state/app_state.h"

namespace desktop {

RepositoryPreferences repository_preferences(AppState& state)
{
    auto read = state.repository_state.with_locked([&](RepositoryState& current) -> RepositoryPreferences {
        if (!current.repository)
            return { .settings = settings_without_repository(), .dictionary = PreparedDictionary::empty() };
        auto const& repository = *current.repository;
        auto const& entries = repository.file().dictionary;
        auto prepared = state.prepared_dictionary.with_locked([&](PreparedDictionaryCache& cache) {
            return cache.at(repository.dictionary_revision(), entries);
        });
        return {
            .settings = repository.file().settings,
            .dictionary = prepared ? std::move(*prepared) : PreparedDictionary::of(entries),
        };
    });
    if (!read)
        return { .settings = settings_without_repository(), .dictionary = PreparedDictionary::empty() };
    return std::move(*read);
}

std::optional<std::string> dictionary_context(AppState& state)
{
    auto read = state.repository_state.with_locked([](RepositoryState& current) -> std::optional<std::string> {
        if (!current.repository)
            return std::nullopt;
        return current.repository->dictionary_context(kDictionaryContextLimit);
    });
    return read ? std::move(*read) : std::nullopt;
}

}

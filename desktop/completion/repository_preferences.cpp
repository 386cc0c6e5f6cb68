/*
 * Reads settings, dictionary and recognition hint from the repository while its lock is held, and
 * hands them out as values. Both readers answer with a fallback instead of an error, so a caller
 * cannot tell a missing repository from a failed read.
 */
#include "desktop/completion/repository_preferences.h"

#include "desktop/state/app_state.h"

namespace desktop {

RepositoryPreferences repository_preferences(AppState& state)
{
    auto read = state.repository_state.with_locked([](RepositoryState& current) -> RepositoryPreferences {
        if (!current.repository)
            return { .settings = Settings::defaults(), .dictionary = {} };
        // A reference into the repository, so the answer is built before the lock is released.
        auto const& file = current.repository->file();
        return { .settings = file.settings, .dictionary = file.dictionary };
    });
    if (!read)
        return { .settings = Settings::defaults(), .dictionary = {} };
    return std::move(*read);
}

std::optional<std::string> dictionary_context(AppState& state)
{
    auto read = state.repository_state.with_locked([](RepositoryState& current) -> std::optional<std::string> {
        if (!current.repository)
            return std::nullopt;
        return current.repository->dictionary_context(kDictionaryContextLimit);
    });
    // Two layers: the outer one says whether the read ran, the inner one whether there is a hint.
    // Both empty cases become nullopt.
    return read ? std::move(*read) : std::nullopt;
}

}

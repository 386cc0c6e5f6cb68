#include "desktop/completion/repository_preferences.h"

#include "desktop/state/app_state.h"

namespace desktop {

RepositoryPreferences repository_preferences(AppState& state)
{
    auto guard = state.repository_state.lock();
    if (!guard || !(*guard)->repository)
        return { .settings = Settings::defaults(), .dictionary = {} };
    auto const& file = (*guard)->repository->file();
    return { .settings = file.settings, .dictionary = file.dictionary };
}

std::optional<std::string> dictionary_context(AppState& state)
{
    auto guard = state.repository_state.lock();
    if (!guard || !(*guard)->repository)
        return std::nullopt;
    return (*guard)->repository->dictionary_context(kDictionaryContextLimit);
}

}

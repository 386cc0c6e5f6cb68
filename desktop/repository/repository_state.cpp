/*
 * Holds the outcome of opening the data: a repository, or the reason there is none. Every way in
 * ends in `not_opened` or in a state with a repository, which keeps exactly one member set. The
 * readers test `repository` and fall back to the reason or to fixed settings.
 */
#include "desktop/repository/repository_state.h"

#include "desktop/repository/settings.h"

namespace desktop {

RepositoryState RepositoryState::from_open(Result<JsonRepository, core::Error> opened)
{
    if (!opened)
        return not_opened(opened.error().text());
    return RepositoryState { .repository = std::move(*opened), .open_error = std::nullopt };
}

RepositoryState RepositoryState::open_in(std::filesystem::path const& directory, RepositoryAccess const& access)
{
    // Tested before `unwritable`, so a refused directory reaches neither of the open calls.
    if (access.refusal)
        return not_opened(*access.refusal);
    if (access.unwritable)
        return from_open(JsonRepository::open_read_only(directory, *access.unwritable));
    return from_open(JsonRepository::open(directory));
}

RepositoryState RepositoryState::not_opened(std::string open_error)
{
    return RepositoryState { .repository = std::nullopt, .open_error = std::move(open_error) };
}

std::string RepositoryState::unavailable_text() const
{
    return open_error.value_or(kRepositoryUnavailableText);
}

Settings const* RepositoryState::stored_settings() const
{
    // Points at the repository's own record, not a copy, so it must not be used after this state
    // is replaced or destroyed.
    return repository ? &repository->file().settings : nullptr;
}

Settings settings_without_repository()
{
    auto settings = Settings::defaults();
    settings.shortcutMode = core::ShortcutMode::Hold;
    return settings;
}

Settings const& RepositoryState::settings_or_defaults() const
{
    // Built once, on the first call, and kept until the process ends: the function returns a
    // reference, which a local object could not back.
    static Settings const in_force = settings_without_repository();
    auto const* stored = stored_settings();
    return stored != nullptr ? *stored : in_force;
}

RepositorySnapshot RepositoryState::snapshot() const
{
    // With a repository there is no open error: what the status says of the
    // data then is why changes are not on disk, if they are not.
    if (repository)
        return repository->snapshot(repository->unsaved_reason());
    return { .settings = settings_without_repository(), .persistence_message = open_error };
}

}

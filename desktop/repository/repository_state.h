// RepositoryState: the opened data repository, or why it could not be
// opened, kept for the whole run.
//
// Exactly one of the two members is present. The application keeps the
// state behind its repository lock; whoever holds that lock may use it.
// Nothing reopens the repository after a failed start.
#pragma once

#include "core/error.h"
#include "desktop/records/result.h"
#include "desktop/repository/json_repository.h"
#include "desktop/repository/repository_access.h"
#include "desktop/repository/settings.h"

#include <filesystem>
#include <optional>
#include <string>

namespace desktop {

inline constexpr char const* kRepositoryUnavailableText = "本地数据仓库不可用。";

struct RepositoryState {
    std::optional<JsonRepository> repository;
    std::optional<std::string> open_error;

    static RepositoryState from_open(Result<JsonRepository, core::Error> opened);
    // Opens the repository of `directory` as `access` allows.
    static RepositoryState open_in(std::filesystem::path const& directory, RepositoryAccess const& access);
    static RepositoryState not_opened(std::string open_error);

    // What a caller answers when there is no repository: the reason it did
    // not open, or the fixed text when no reason is held.
    std::string unavailable_text() const;

    // The stored settings; null when the repository did not open.
    Settings const* stored_settings() const;
    // The stored settings, or those in force without a repository.
    Settings const& settings_or_defaults() const;
    // The repository's snapshot with its `unsaved_reason`, or the settings
    // in force without a repository with a copy of `open_error`.
    RepositorySnapshot snapshot() const;
};

// The settings in force when the data file cannot be used: the defaults,
// but with the shortcut in hold mode. Without a stored mode a release must
// still end what a press began, so the edges are handled in hold mode; the
// windows show these settings, so every sentence describes that mode.
Settings settings_without_repository();

}

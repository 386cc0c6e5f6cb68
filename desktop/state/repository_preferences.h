// What the dictation road reads of the repository: the settings and the
// personal dictionary, and the dictionary hint for the recogniser.
//
// Each takes the repository lock alone, for a copy, so a holder of the Host
// lock may call them (Host before repository in the lock order). Any
// thread.
#pragma once

#include "core/guarded.h"
#include "core/shortcut_coordinator.h"
#include "desktop/repository/dictionary_entry.h"
#include "desktop/repository/repository_state.h"
#include "desktop/repository/settings.h"
#include "desktop/state/prepared_dictionary.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace desktop {

class AppState;

inline constexpr std::size_t kDictionaryContextLimit = 1800;

// The stored data as a flow that reads it sees it: the repository and the
// dictionary prepared from it (taken only with the repository held).
struct RepositoryView {
    core::Guarded<RepositoryState>& repository_state;
    core::Guarded<PreparedDictionaryCache>& prepared_dictionary;

    static RepositoryView of(AppState& state);
};

struct RepositoryPreferences {
    Settings settings;
    // Never null.
    std::shared_ptr<PreparedDictionary const> dictionary;
};

// A copy of the stored settings and the stored dictionary as prepared at
// its current revision (prepared anew only after it changed); the defaults
// and an empty dictionary when no repository is open or its lock is
// poisoned.
RepositoryPreferences repository_preferences(RepositoryView stored);
RepositoryPreferences repository_preferences(AppState& state);

// The personal-dictionary hint of at most 1800 characters; none without a
// repository, with a poisoned lock, or when no term fits.
std::optional<std::string> dictionary_context(RepositoryView stored);
std::optional<std::string> dictionary_context(AppState& state);

// The stored shortcut mode, or the default one (hold) without a
// repository or with its lock poisoned.
core::ShortcutMode stored_shortcut_mode(RepositoryView stored);

}

// The settings, history and dictionary commands. Sync commands; they run
// on the command thread, take the repository lock and, for an edit, the
// Host lock after it was released.
#pragma once

#include "desktop/repository/dictionary_entry.h"
#include "desktop/repository/dictionary_import.h"
#include "desktop/repository/history_entry.h"
#include "desktop/repository/settings.h"
#include "desktop/shell/command_result.h"
#include "desktop/shell/status_records.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform {
// Used only by reference below, so a declaration is enough and the shell's own header need not be
// included here.
class Shell;
}

namespace desktop {

class AppState;

// The get and list calls take the state alone; the others take the shell as their first argument.
CommandResult<Settings> get_settings(AppState& state);
// The record travels whole. A caller that wants to change one field has to start from the current
// settings, since a fresh `Settings` carries defaults in all the others.
CommandResult<Settings> update_settings(platform::Shell& app, AppState& state, Settings settings);
CommandResult<std::vector<DictionaryEntry>> list_dictionary(AppState& state);
CommandResult<std::vector<DictionaryEntry>> add_dictionary_entry(platform::Shell& app, AppState& state, std::string spoken, std::string replacement);
// Three strings stand side by side, so the compiler cannot notice a swapped pair: the id, then the
// spoken form, then the replacement.
CommandResult<std::vector<DictionaryEntry>> update_dictionary_entry(platform::Shell& app, AppState& state, std::string id, std::string spoken, std::string replacement);
CommandResult<std::vector<DictionaryEntry>> delete_dictionary_entry(platform::Shell& app, AppState& state, std::string id);
CommandResult<ImportReport> select_and_import_dictionary(platform::Shell& app, AppState& state);
CommandResult<std::vector<HistoryEntry>> list_history(AppState& state);
CommandResult<std::vector<HistoryEntry>> delete_history_entry(platform::Shell& app, AppState& state, std::string id);
CommandResult<std::uint64_t> clear_history(platform::Shell& app, AppState& state);
CommandResult<InsertionOutcome> copy_history_text(platform::Shell& app, std::string text);

}

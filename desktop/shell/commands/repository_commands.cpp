/*
 * Answers the settings, dictionary and history commands with the shared not-implemented result.
 * The parameters are unnamed because none is read; no lock is taken and no record changes here.
 * The template argument in each body repeats the success type of its own function, so the two have
 * to be changed together.
 */
#include "desktop/shell/commands/repository_commands.h"

#include "desktop/shell/commands/not_implemented.h"

namespace desktop {

CommandResult<Settings> get_settings(AppState&)
{
    return not_implemented<Settings>();
}

CommandResult<Settings> update_settings(platform::Shell&, AppState&, Settings)
{
    return not_implemented<Settings>();
}

CommandResult<std::vector<DictionaryEntry>> list_dictionary(AppState&)
{
    return not_implemented<std::vector<DictionaryEntry>>();
}

CommandResult<std::vector<DictionaryEntry>> add_dictionary_entry(platform::Shell&, AppState&, std::string, std::string)
{
    return not_implemented<std::vector<DictionaryEntry>>();
}

// The strings have no names here; the header gives their order.
CommandResult<std::vector<DictionaryEntry>> update_dictionary_entry(platform::Shell&, AppState&, std::string, std::string, std::string)
{
    return not_implemented<std::vector<DictionaryEntry>>();
}

CommandResult<std::vector<DictionaryEntry>> delete_dictionary_entry(platform::Shell&, AppState&, std::string)
{
    return not_implemented<std::vector<DictionaryEntry>>();
}

CommandResult<ImportReport> select_and_import_dictionary(platform::Shell&, AppState&)
{
    return not_implemented<ImportReport>();
}

CommandResult<std::vector<HistoryEntry>> list_history(AppState&)
{
    return not_implemented<std::vector<HistoryEntry>>();
}

CommandResult<std::vector<HistoryEntry>> delete_history_entry(platform::Shell&, AppState&, std::string)
{
    return not_implemented<std::vector<HistoryEntry>>();
}

CommandResult<std::uint64_t> clear_history(platform::Shell&, AppState&)
{
    return not_implemented<std::uint64_t>();
}

// The one command in this file without an `AppState`: its signature gives it the shell and a text,
// but no way to the stored history.
CommandResult<InsertionOutcome> copy_history_text(platform::Shell&, std::string)
{
    return not_implemented<InsertionOutcome>();
}

}

// The settings, history and dictionary commands.
//
// Sync commands, run on the command lanes (command_lanes.h). A command
// takes the repository lock for its read or edit and lets go of it before
// it takes the Host lock to report the edit (`update_dictionary_status`),
// so the Host-before-repository order is never reversed. `copy_history_text`
// takes no lock at all. With no repository every command but
// `copy_history_text` answers why it did not open.
//
// An edit is its repository step (`store_…`, repository lock only) followed
// by its report (`report_edit`, Host lock only). The command's own function
// runs both, one after the other; the dispatcher runs them on different
// lanes and answers with the stored value once it is stored, so neither
// the store nor the reply waits for the Host lock.
#pragma once

#include "desktop/commands/command_views.h"
#include "desktop/insertion/insertion_record.h"
#include "desktop/records/result.h"
#include "desktop/repository/dictionary_entry.h"
#include "desktop/repository/dictionary_import.h"
#include "desktop/repository/history_entry.h"
#include "desktop/repository/settings.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class Shell;
}

namespace desktop {

class AppState;

inline constexpr char const* kDictionaryImportTitle = "导入个人词典";
inline constexpr char const* kDictionaryFilterName = "词典文本";
// The largest dictionary file read. The largest dictionary we know of, the
// 10,000 entries of the import benchmark, is a file of 330 KB, and even
// 10,000 entries of typical length stay below 1 MB; a bigger file is no
// dictionary, and is refused before it is read whole.
inline constexpr std::size_t kMaxDictionaryFileBytes = 8 * 1024 * 1024;
inline constexpr char const* kDictionaryFileTooLargeText = "词典文件超过 8 MB，无法导入。请拆分成较小的文件后再导入。";
static_assert(kMaxDictionaryFileBytes == 8 * 1024 * 1024, "the refusal names the cap");

Result<Settings> get_settings(RepositoryCommandsView const& state);
Result<Settings> update_settings(platform::Shell& app, AppState& state, Settings settings);

// A settings save in two parts, as `update_settings` runs them: the part
// before the Host lock (the argument normalised and checked, the current
// settings read, and, when neither the binding nor the mode changes, the
// store), and the rest.
struct SettingsSave {
    bool binding_changed { false };
    bool mode_changed { false };
    Settings wanted;
    Settings current;
    std::optional<Settings> stored;
};
Result<SettingsSave> begin_settings_save(RepositoryCommandsView const& state, Settings settings);
Result<Settings> finish_settings_save(platform::Shell& app, AppState& state, SettingsSave save);
Result<std::vector<DictionaryEntry>> list_dictionary(RepositoryCommandsView const& state);
Result<std::vector<DictionaryEntry>> add_dictionary_entry(platform::Shell& app, RepositoryCommandsView const& state, std::string spoken, std::string replacement);
Result<std::vector<DictionaryEntry>> update_dictionary_entry(platform::Shell& app, RepositoryCommandsView const& state, std::string id, std::string spoken, std::string replacement);
Result<std::vector<DictionaryEntry>> delete_dictionary_entry(platform::Shell& app, RepositoryCommandsView const& state, std::string id);
Result<ImportReport> select_and_import_dictionary(platform::Shell& app, RepositoryCommandsView const& state);
Result<std::vector<HistoryEntry>> list_history(RepositoryCommandsView const& state);
Result<std::vector<HistoryEntry>> delete_history_entry(platform::Shell& app, RepositoryCommandsView const& state, std::string id);
Result<std::uint64_t> clear_history(platform::Shell& app, RepositoryCommandsView const& state);
Result<InsertionOutcome> copy_history_text(platform::Shell& app, std::string text);

// An edit's repository step, done: the command's reply value and the
// status line that reports it (none when there is nothing to report, as
// after a cancelled import).
template<typename T>
struct StoredEdit {
    T value;
    std::optional<std::string> status;
};

Result<StoredEdit<std::vector<DictionaryEntry>>> store_dictionary_addition(RepositoryCommandsView const& state, std::string spoken, std::string replacement);
Result<StoredEdit<std::vector<DictionaryEntry>>> store_dictionary_update(RepositoryCommandsView const& state, std::string id, std::string spoken, std::string replacement);
Result<StoredEdit<std::vector<DictionaryEntry>>> store_dictionary_deletion(RepositoryCommandsView const& state, std::string id);
// Shows the file dialog and reads the file with no lock held first.
Result<StoredEdit<ImportReport>> store_dictionary_import(platform::Shell& app, RepositoryCommandsView const& state);
Result<StoredEdit<std::vector<HistoryEntry>>> store_history_deletion(RepositoryCommandsView const& state, std::string id);
Result<StoredEdit<std::uint64_t>> store_history_clearing(RepositoryCommandsView const& state);

// Shows an edit in the status line and emits the status; a poisoned Host
// lock drops it silently (the edit itself is stored already). The caller
// must not hold the Host or the repository lock.
void update_dictionary_status(platform::Shell& app, RepositoryCommandsView const& state, std::string text);

// The second half of an edit: shows the stored edit's status line, if it
// has one, and answers its value.
template<typename T>
Result<T> report_edit(platform::Shell& app, RepositoryCommandsView const& state, Result<StoredEdit<T>> stored)
{
    if (!stored)
        return std::unexpected(std::move(stored).error());
    if (stored->status)
        update_dictionary_status(app, state, std::move(*stored->status));
    return std::move(stored->value);
}

// The part of a file name after its last dot; none without a dot, or when
// the only dot starts the name (".csv" has none, "a." has an empty one).
std::optional<std::string> file_name_extension(std::string_view file_name);

}

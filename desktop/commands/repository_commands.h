// The settings, history and dictionary commands.
//
// Sync commands on the shell's command thread. A command takes the
// repository lock for its read or edit and lets go of it before it takes
// the Host lock to report the edit (`update_dictionary_status`), so the
// Host-before-repository order is never reversed. `copy_history_text`
// takes no lock at all. With no repository every command but
// `copy_history_text` answers why it did not open.
#pragma once

#include "desktop/insertion/insertion_record.h"
#include "desktop/records/result.h"
#include "desktop/repository/dictionary_entry.h"
#include "desktop/repository/dictionary_import.h"
#include "desktop/repository/history_entry.h"
#include "desktop/repository/settings.h"

#include <cstddef>
#include <cstdint>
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

Result<Settings> get_settings(AppState& state);
Result<Settings> update_settings(platform::Shell& app, AppState& state, Settings settings);
Result<std::vector<DictionaryEntry>> list_dictionary(AppState& state);
Result<std::vector<DictionaryEntry>> add_dictionary_entry(platform::Shell& app, AppState& state, std::string spoken, std::string replacement);
Result<std::vector<DictionaryEntry>> update_dictionary_entry(platform::Shell& app, AppState& state, std::string id, std::string spoken, std::string replacement);
Result<std::vector<DictionaryEntry>> delete_dictionary_entry(platform::Shell& app, AppState& state, std::string id);
Result<ImportReport> select_and_import_dictionary(platform::Shell& app, AppState& state);
Result<std::vector<HistoryEntry>> list_history(AppState& state);
Result<std::vector<HistoryEntry>> delete_history_entry(platform::Shell& app, AppState& state, std::string id);
Result<std::uint64_t> clear_history(platform::Shell& app, AppState& state);
Result<InsertionOutcome> copy_history_text(platform::Shell& app, std::string text);

// Shows an edit in the status line and emits the status; a poisoned Host
// lock drops it silently (the edit itself is stored already). The caller
// must not hold the Host or the repository lock.
void update_dictionary_status(platform::Shell& app, AppState& state, std::string text);

// The part of a file name after its last dot; none without a dot, or when
// the only dot starts the name (".csv" has none, "a." has an empty one).
std::optional<std::string> file_name_extension(std::string_view file_name);

}

/*
 * Carries out the history and dictionary commands and the settings read against the JSON
 * repository. Reads copy a value out inside `with_repository`. An edit goes through a `store_`
 * function, which changes the repository and pairs the reply value with a status line, and then
 * through `report_edit`, which shows that line and unwraps the value. The import does its slow
 * work, the dialog and the file read, before it enters the repository; copying a history text
 * bypasses the repository altogether.
 */
#include "desktop/commands/repository_commands.h"

#include "core/read_file.h"
#include "core/utf8.h"
#include "desktop/insertion/copy_and_paste.h"
#include "desktop/records/result.h"
#include "desktop/repository/json_repository.h"
#include "desktop/state/host.h"
#include "desktop/state/with_repository.h"
#include "desktop/status/change_host.h"
#include "platform/file_dialog.h"
#include "platform/shell.h"

#include "core/sys.h"

#include <fmt/format.h>
#include <type_traits>

namespace desktop {

namespace {

// Shared by the three dictionary edits and the import as the text given to `with_repository`; an
// error of the edit itself carries the repository's own text.
constexpr char const* kSaveDictionaryText = "无法保存个人词典。";

using StoredDictionary = StoredEdit<std::vector<DictionaryEntry>>;

// Must be called while the repository is held, inside a `with_repository` lambda. The edit is an
// argument, so it has finished before this body reads the dictionary, and the reply shows the list
// after the change with no other edit in between.
Result<StoredDictionary> dictionary_after(Result<void, core::Error> changed, JsonRepository const& repository, std::string status)
{
    if (!changed)
        return std::unexpected(changed.error().text());
    return StoredDictionary { .value = repository.file().dictionary, .status = std::move(status) };
}

// Drops the success value of an edit and keeps its error, so that edits with different result
// types can all feed `dictionary_after`, which reads the whole list anyway.
template<typename T>
Result<void, core::Error> ignore_value(Result<T, core::Error> result)
{
    if (!result)
        return std::unexpected(std::move(result).error());
    return {};
}

// With 12 imported, 3 skipped and an error count of 2 the text is "已导入 12 条词典，跳过 3 条，2 条需要检查。";
// with an error count of 0 it ends after the skipped entries.
std::string import_summary(ImportReport const& report)
{
    if (report.error_count() > 0)
        return fmt::format("已导入 {} 条词典，跳过 {} 条，{} 条需要检查。", report.imported, report.skipped, report.error_count());
    return fmt::format("已导入 {} 条词典，跳过 {} 条。", report.imported, report.skipped);
}

}

void update_dictionary_status(platform::Shell& app, RepositoryCommandsView const& state, std::string text)
{
    (void)change_host(app, state.host, [&](Host& host) { host.message = std::move(text); });
}

std::optional<std::string> file_name_extension(std::string_view file_name)
{
    // The search runs from the end, so "words.tar.csv" finds the dot at index 9 and gives "csv".
    // Only a last dot at index 0 is ruled out: "..csv" still gives "csv". Letter case is kept, so
    // "A.CSV" gives "CSV".
    auto const dot = file_name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return std::nullopt;
    return std::string(file_name.substr(dot + 1));
}

Result<Settings> get_settings(RepositoryCommandsView const& state)
{
    // The spelled-out return type makes the lambda answer a copy taken while the repository is
    // held; the caller never reads the repository's own settings after the lock is gone.
    return with_repository(state, "无法读取本地设置。", [](JsonRepository& repository) -> Result<Settings> {
        return repository.file().settings;
    });
}

Result<std::vector<HistoryEntry>> list_history(RepositoryCommandsView const& state)
{
    return with_repository(state, "无法读取本地历史。", [](JsonRepository& repository) -> Result<std::vector<HistoryEntry>> {
        return repository.file().history;
    });
}

Result<StoredEdit<std::uint64_t>> store_history_clearing(RepositoryCommandsView const& state)
{
    return with_repository(state, "无法清空本地历史。", [](JsonRepository& repository) -> Result<StoredEdit<std::uint64_t>> {
        auto removed = repository.clear_history();
        if (!removed)
            return std::unexpected(removed.error().text());
        // The reply is the number `clear_history` answers, not a list as in the other edits.
        return StoredEdit<std::uint64_t> { .value = *removed, .status = "本地历史已清空。" };
    });
}

Result<std::uint64_t> clear_history(platform::Shell& app, RepositoryCommandsView const& state)
{
    // The store step is evaluated as an argument, so its lock is already released when
    // `report_edit` starts and takes the Host lock. The other edits here rely on the same order.
    return report_edit(app, state, store_history_clearing(state));
}

Result<StoredEdit<std::vector<HistoryEntry>>> store_history_deletion(RepositoryCommandsView const& state, std::string id)
{
    return with_repository(state, "无法删除本地历史。", [&](JsonRepository& repository) -> Result<StoredEdit<std::vector<HistoryEntry>>> {
        if (auto deleted = repository.delete_history(id); !deleted)
            return std::unexpected(deleted.error().text());
        // The remaining history is copied in the same locked section as the deletion, so the page
        // gets the list exactly as this deletion left it.
        return StoredEdit<std::vector<HistoryEntry>> { .value = repository.file().history, .status = "这条历史已删除。" };
    });
}

Result<std::vector<HistoryEntry>> delete_history_entry(platform::Shell& app, RepositoryCommandsView const& state, std::string id)
{
    return report_edit(app, state, store_history_deletion(state, std::move(id)));
}

Result<InsertionOutcome> copy_history_text(platform::Shell& app, std::string text)
{
    // Only copies: `AutoPaste::No` rules out the paste. A `Failed` outcome becomes the command's
    // error with the outcome's message, while other states are returned as they are for the page
    // to tell apart.
    auto outcome = copy_and_maybe_paste(app, text, AutoPaste::No, std::nullopt);
    if (outcome.state == InsertionState::Failed)
        return std::unexpected(std::move(outcome.message));
    return outcome;
}

Result<std::vector<DictionaryEntry>> list_dictionary(RepositoryCommandsView const& state)
{
    return with_repository(state, "无法读取个人词典。", [](JsonRepository& repository) -> Result<std::vector<DictionaryEntry>> {
        return repository.file().dictionary;
    });
}

Result<StoredDictionary> store_dictionary_addition(RepositoryCommandsView const& state, std::string spoken, std::string replacement)
{
    return with_repository(state, kSaveDictionaryText, [&](JsonRepository& repository) {
        return dictionary_after(ignore_value(repository.add_dictionary(spoken, replacement)), repository, "个人词典已添加。");
    });
}

Result<std::vector<DictionaryEntry>> add_dictionary_entry(platform::Shell& app, RepositoryCommandsView const& state, std::string spoken, std::string replacement)
{
    return report_edit(app, state, store_dictionary_addition(state, std::move(spoken), std::move(replacement)));
}

Result<StoredDictionary> store_dictionary_update(RepositoryCommandsView const& state, std::string id, std::string spoken, std::string replacement)
{
    return with_repository(state, kSaveDictionaryText, [&](JsonRepository& repository) {
        return dictionary_after(ignore_value(repository.update_dictionary(id, spoken, replacement)), repository, "个人词典已更新。");
    });
}

Result<std::vector<DictionaryEntry>> update_dictionary_entry(platform::Shell& app, RepositoryCommandsView const& state, std::string id, std::string spoken, std::string replacement)
{
    return report_edit(app, state, store_dictionary_update(state, std::move(id), std::move(spoken), std::move(replacement)));
}

Result<StoredDictionary> store_dictionary_deletion(RepositoryCommandsView const& state, std::string id)
{
    return with_repository(state, kSaveDictionaryText, [&](JsonRepository& repository) {
        return dictionary_after(ignore_value(repository.delete_dictionary(id)), repository, "个人词典已删除。");
    });
}

Result<std::vector<DictionaryEntry>> delete_dictionary_entry(platform::Shell& app, RepositoryCommandsView const& state, std::string id)
{
    return report_edit(app, state, store_dictionary_deletion(state, std::move(id)));
}

Result<StoredEdit<ImportReport>> store_dictionary_import(platform::Shell& app, RepositoryCommandsView const& state)
{
    // The dialog can stay open for as long as the user likes, so it comes before the repository is
    // taken; otherwise other commands that need the repository would wait for the user.
    auto chosen = platform::open_file_dialog(app, {
        .title = kDictionaryImportTitle,
        .filters = { { .name = kDictionaryFilterName, .extensions = { "txt", "csv" } } },
    });
    if (!chosen)
        return std::unexpected(chosen.error().text());
    // Two levels are checked: an error above means the dialog failed, an empty optional here means
    // nothing was chosen. That counts as success with `cancelled` set, and without a status text
    // `report_edit` leaves the status line alone.
    if (!*chosen)
        return StoredEdit<ImportReport> { .value = { .imported = 0, .skipped = 0, .cancelled = true, .errors = {}, .more_errors = 0 }, .status = std::nullopt };

    auto const& path = **chosen;
    auto content = core::read_text_file(path.string(), kMaxDictionaryFileBytes);
    // This test has to precede the general one below, which would also catch EFBIG and show a
    // plain system error instead of the advice to split the file.
    if (!content && content.error().code() == EFBIG)
        return std::unexpected(std::string(kDictionaryFileTooLargeText));
    if (!content)
        return std::unexpected(fmt::format("无法读取词典文件：{}", core::sys::os_error_text(content.error())));
    // The extension is only a hint for the import. File names on disk need not be valid UTF-8, so
    // an invalid extension is treated as absent and the import goes on; "words.csv" passes "csv",
    // "words" passes none.
    auto extension = file_name_extension(path.filename().native());
    if (extension && !core::is_valid_utf8(*extension))
        extension.reset();

    auto report = with_repository(state, kSaveDictionaryText, [&](JsonRepository& repository) -> Result<ImportReport> {
        auto imported = repository.import_dictionary_text(extension, *content);
        if (!imported)
            return std::unexpected(imported.error().text());
        return std::move(*imported);
    });
    // A failed import leaves here without a status line; the caller gets the error alone.
    if (!report)
        return std::unexpected(std::move(report).error());
    // Built once the repository lock is let go.
    auto summary = import_summary(*report);
    // The summary needs its own variable because the report it is built from is moved away here.
    return StoredEdit<ImportReport> { .value = std::move(*report), .status = std::move(summary) };
}

Result<ImportReport> select_and_import_dictionary(platform::Shell& app, RepositoryCommandsView const& state)
{
    return report_edit(app, state, store_dictionary_import(app, state));
}

}

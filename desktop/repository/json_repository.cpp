#include "desktop/repository/json_repository.h"

#include "core/sys.h"
#include "desktop/repository/data_file_temporaries.h"
#include "desktop/repository/history_entry.h"
#include "desktop/repository/settings.h"
#include "desktop/repository/write_id.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>

namespace desktop {

namespace {

constexpr mode_t kDirectoryMode = 0777;
constexpr mode_t kDataFileMode = 0666;

std::unexpected<core::Error> fail(std::string text)
{
    return std::unexpected(core::Error::message(std::move(text)));
}

void cut_history(RepositoryFile& file, std::uint64_t limit)
{
    if (file.history.size() > limit)
        file.history.resize(limit);
}

}

bool is_unwritable_directory(core::Error const& error)
{
    return error.code() == EACCES || error.code() == EPERM || error.code() == EROFS;
}

Result<JsonRepository, core::Error> JsonRepository::open(std::filesystem::path const& directory)
{
    return open_with(directory, system_file_ops(), std::nullopt);
}

Result<JsonRepository, core::Error> JsonRepository::open_for_testing(std::filesystem::path const& directory, FileOps& ops)
{
    return open_with(directory, ops, std::nullopt);
}

Result<JsonRepository, core::Error> JsonRepository::open_read_only(std::filesystem::path const& directory, core::Error const& unwritable)
{
    return open_with(directory, system_file_ops(), unwritable);
}

Result<JsonRepository, core::Error> JsonRepository::open_read_only_for_testing(std::filesystem::path const& directory, core::Error const& unwritable, FileOps& ops)
{
    return open_with(directory, ops, unwritable);
}

Result<JsonRepository, core::Error> JsonRepository::open_with(std::filesystem::path const& directory, FileOps& ops, std::optional<core::Error> const& unwritable)
{
    std::string directory_text = directory.string();
    if (!unwritable) {
        if (auto made = create_directories(ops, directory_text, kDirectoryMode); !made)
            return fail(fmt::format("无法创建 Zorvane 本地数据目录 {}：{}", directory_text, core::sys::os_error_text(made.error())));
    }

    std::string path = (directory / kDataFileName).string();
    auto status = ops.status(path);
    std::optional<RepositoryFile> read;
    if (!status) {
        // Only a path that does not exist means "no data yet". Any other
        // failure may be passing, and starting from the defaults would
        // replace the user's data at the next change.
        int code = status.error().code();
        if (code != ENOENT && code != ENOTDIR)
            return fail(fmt::format("无法读取本地数据文件 {}：{}", path, core::sys::os_error_text(status.error())));
    } else {
        auto text = ops.read_text(path);
        if (!text)
            return fail(fmt::format("无法读取本地数据文件 {}：{}", path, core::sys::os_error_text(text.error())));
        auto file = read_repository_file(*text);
        if (!file)
            return fail(fmt::format("本地数据文件已损坏，未覆盖原文件 {}：{}", path, file.error().text()));
        if (file->version != kDataFileVersion)
            return fail(fmt::format("本地数据文件版本 {} 不受支持（当前版本为 {}），原文件未改动：{}", file->version, kDataFileVersion, path));
        read = std::move(*file);
    }

    JsonRepository repository(std::move(read).value_or(RepositoryFile {}), directory_text, path, ops);
    if (unwritable) {
        repository.refuse_changes(directory_text, *unwritable);
        return repository;
    }
    // Said before the first change rather than after it fails: the data
    // is shown, and nothing typed or dictated could be kept. A link that
    // leads nowhere is left for the change to report.
    if (auto target = repository.commit_target()) {
        if (auto writable = ops.check_writable(target->directory); !writable && is_unwritable_directory(writable.error()))
            repository.refuse_changes(target->directory, writable.error());
    }
    return repository;
}

void JsonRepository::refuse_changes(std::string const& directory, core::Error const& unwritable)
{
    m_read_only = true;
    m_unsaved_reason = fmt::format("无法写入 Zorvane 本地数据目录 {}：{}；本地数据只能查看，改动无法保存。", directory, core::sys::os_error_text(unwritable));
}

auto JsonRepository::commit_target() const -> Result<CommitTarget, core::Error>
{
    auto destination = TRY(m_ops->resolve_links(m_path));
    std::string directory = destination == m_path ? m_directory : std::filesystem::path(destination).parent_path().string();
    return CommitTarget { .file = std::move(destination), .directory = std::move(directory) };
}

Result<void, core::Error> JsonRepository::commit(RepositoryFile next)
{
    return commit_in_place(next, DictionaryChange::Unknown);
}

Result<void, core::Error> JsonRepository::commit_in_place(RepositoryFile& next, DictionaryChange change)
{
    if (m_read_only)
        return fail(*m_unsaved_reason);
    auto written = write_in_place(next, change);
    // What was not written is not counted, and whoever shows the state
    // says why until a change gets through.
    if (written)
        m_unsaved_reason.reset();
    else
        m_unsaved_reason = written.error().text();
    return written;
}

Result<void, core::Error> JsonRepository::write_in_place(RepositoryFile& next, DictionaryChange change)
{
    bool const same_dictionary = change == DictionaryChange::None || next.dictionary == m_file.dictionary;
    std::optional<std::string_view> known_dictionary_text;
    if (same_dictionary && m_dictionary_text_revision == m_dictionary_revision)
        known_dictionary_text = m_dictionary_text;
    auto bytes = write_repository_file(next, std::move(m_buffer), known_dictionary_text);
    if (!bytes)
        return fail(fmt::format("无法序列化本地数据：{}", bytes.error().text()));
    // A data file that is a symbolic link (into a synchronised folder, say)
    // is replaced where the link leads, so the link stays and keeps leading
    // to the data. A link that leads nowhere or in a loop is not written.
    auto target = commit_target();
    if (!target) {
        m_buffer = std::move(bytes->text);
        return fail(fmt::format("无法解析本地数据文件的符号链接 {}，文件未改动：{}", m_path, core::sys::os_error_text(target.error())));
    }
    std::string temporary = data_file_temporary_path(target->file, core::sys::getpid(), next_write_id());
    auto written = write_through_temporary(temporary, target->file, target->directory, bytes->text);
    m_buffer = std::move(bytes->text);
    TRY(written);
    if (!same_dictionary)
        ++m_dictionary_revision;
    if (!known_dictionary_text) {
        m_dictionary_text.assign(m_buffer, bytes->dictionary_begin, bytes->dictionary_end - bytes->dictionary_begin);
        m_dictionary_text_revision = m_dictionary_revision;
    }
    m_file = std::move(next);
    return {};
}

template<typename Change>
Result<void, core::Error> JsonRepository::commit_without_dictionary_change(Change&& change)
{
    RepositoryFile next { .version = m_file.version, .settings = m_file.settings, .dictionary = {}, .history = m_file.history };
    change(next);
    next.dictionary = std::move(m_file.dictionary);
    auto committed = commit_in_place(next, DictionaryChange::None);
    if (!committed)
        m_file.dictionary = std::move(next.dictionary);
    return committed;
}

Result<void, core::Error> JsonRepository::write_through_temporary(std::string const& temporary, std::string const& destination,
    std::string const& directory, std::string_view bytes)
{
    auto created = m_ops->create_exclusive(temporary, kDataFileMode);
    // A file already at this name is not ours (a crashed run left it), so
    // it is neither written nor removed.
    if (!created)
        return fail(fmt::format("无法创建本地数据临时文件：{}", core::sys::os_error_text(created.error())));

    core::Fd fd = std::move(*created);
    auto abandon = [&](std::string_view text, core::Error const& error) {
        if (fd.is_valid())
            (void)m_ops->close(std::move(fd));
        (void)m_ops->remove(temporary);
        return fail(fmt::format("{}{}", text, core::sys::os_error_text(error)));
    };
    if (auto written = m_ops->write_all(fd.get(), bytes); !written)
        return abandon("无法写入本地数据：", written.error());
    if (auto flushed = m_ops->full_flush(fd.get()); !flushed)
        return abandon("无法保存本地数据：", flushed.error());
    // The data is on the device; a failing close cannot lose it.
    (void)m_ops->close(std::move(fd));
    if (auto renamed = m_ops->rename(temporary, destination); !renamed)
        return abandon("无法原子替换本地数据文件：", renamed.error());
    // Until the directory is flushed, a power loss may bring the old file
    // back. The file already shows the new content, but the change is not
    // reported as kept, and the memory keeps what was last confirmed.
    if (auto flushed = m_ops->flush_directory(directory); !flushed)
        return fail(fmt::format("无法保存本地数据：{}", core::sys::os_error_text(flushed.error())));
    return {};
}

Result<bool, core::Error> JsonRepository::record_history(HistoryEntry entry)
{
    if (!m_file.settings.historyEnabled)
        return false;
    TRY(commit_without_dictionary_change([&](RepositoryFile& next) {
        next.history.insert(next.history.begin(), std::move(entry).with_finite_numbers());
        cut_history(next, bounded_history_limit(next.settings.historyLimit));
    }));
    return true;
}

Result<Settings, core::Error> JsonRepository::update_settings(Settings const& settings)
{
    TRY(commit_without_dictionary_change([&](RepositoryFile& next) {
        next.settings = settings.normalized();
        cut_history(next, next.settings.historyLimit);
    }));
    return m_file.settings;
}

Result<std::uint64_t, core::Error> JsonRepository::clear_history()
{
    if (m_file.history.empty())
        return 0;
    std::uint64_t removed = m_file.history.size();
    TRY(commit_without_dictionary_change([](RepositoryFile& next) { next.history.clear(); }));
    return removed;
}

Result<bool, core::Error> JsonRepository::delete_history(std::string_view id)
{
    if (std::ranges::none_of(m_file.history, [&](HistoryEntry const& entry) { return entry.id == id; }))
        return false;
    TRY(commit_without_dictionary_change([&](RepositoryFile& next) {
        std::erase_if(next.history, [&](HistoryEntry const& entry) { return entry.id == id; });
    }));
    return true;
}

RepositorySnapshot JsonRepository::snapshot(std::optional<std::string> persistence_message) const
{
    return RepositorySnapshot {
        .settings = m_file.settings,
        .persistence_message = std::move(persistence_message),
        .dictionary_count = m_file.dictionary.size(),
        .history_count = m_file.history.size(),
    };
}

}

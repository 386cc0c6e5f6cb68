// JsonRepository: the settings, personal dictionary and history of the
// user, held in memory and kept in one data file.
//
// The file is read once, by `open`; every read afterwards is answered from
// memory. Every change is made on a copy that `commit` writes whole to a
// fresh temporary file beside the data file, flushes to the device, renames
// over the data file and flushes the directory; only then does the copy
// replace the memory. When the data file is a symbolic link, all of that
// happens beside the file the link leads to (resolved anew by every
// commit), and the link itself is left as it is; a link that leads nowhere
// or in a loop makes the change fail with both untouched. A change that
// fails at any step leaves the file and the memory as they were and answers
// a complete Chinese message, which stays the repository's `unsaved_reason`
// until a change is written. A kill at any moment leaves the data file
// holding either the old or the new content.
//
// Data in a directory that cannot be written (permissions, a read-only
// mount), or that this run must not write, is still read and answered: the
// repository is then read-only for the whole run, every change is refused
// with a text saying the directory cannot be written, nothing is touched,
// and that text is the `unsaved_reason`.
//
// Not synchronised: the application keeps it behind its repository lock,
// and every operation runs on the caller's thread with that lock held,
// file writes and device flushes included.
#pragma once

#include "core/error.h"
#include "desktop/records/result.h"
#include "desktop/repository/dictionary_entry.h"
#include "desktop/repository/dictionary_import.h"
#include "desktop/repository/file_ops.h"
#include "desktop/repository/history_entry.h"
#include "desktop/repository/repository_file.h"
#include "desktop/repository/settings.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace desktop {

// What the status snapshot takes from the repository.
struct RepositorySnapshot {
    Settings settings;
    std::optional<std::string> persistence_message;
    std::uint64_t dictionary_count { 0 };
    std::uint64_t history_count { 0 };
};

// Whether a failure to make or change a file in a directory says that the
// directory cannot be written (permissions, a read-only mount), as opposed
// to a failure that may pass.
bool is_unwritable_directory(core::Error const& error);

class JsonRepository {
public:
    // Creates the directory when missing and starts from the defaults when
    // there is no data file yet (nothing is written until the first
    // change). A file that exists but cannot be read, is damaged or has
    // another version is left untouched and reported. A directory where a
    // change could not be written opens read-only.
    static Result<JsonRepository, core::Error> open(std::filesystem::path const& directory);
    static Result<JsonRepository, core::Error> open_for_testing(std::filesystem::path const& directory, FileOps& ops);
    // Reads the data as `open` does, creating nothing, for a run that must
    // not write it: `unwritable` is why the directory cannot be written.
    static Result<JsonRepository, core::Error> open_read_only(std::filesystem::path const& directory, core::Error const& unwritable);
    static Result<JsonRepository, core::Error> open_read_only_for_testing(std::filesystem::path const& directory, core::Error const& unwritable, FileOps& ops);

    // Writes `next` as the new data file, then makes it the content.
    Result<void, core::Error> commit(RepositoryFile next);

    // False, writing nothing, while history is switched off.
    Result<bool, core::Error> record_history(HistoryEntry entry);
    // Stores the normalised record and cuts the history to its limit in
    // the same write; answers the settings as stored.
    Result<Settings, core::Error> update_settings(Settings const& settings);
    // The number of entries removed; an empty history is not written.
    Result<std::uint64_t, core::Error> clear_history();
    // Removes every entry with this id; false, writing nothing, for none.
    Result<bool, core::Error> delete_history(std::string_view id);

    Result<DictionaryEntry, core::Error> add_dictionary(std::string_view spoken, std::string_view replacement);
    Result<DictionaryEntry, core::Error> update_dictionary(std::string_view id, std::string_view spoken, std::string_view replacement);
    Result<bool, core::Error> delete_dictionary(std::string_view id);
    std::optional<std::string> dictionary_context(std::size_t max_length) const;
    Result<ImportReport, core::Error> import_dictionary_text(std::optional<std::string_view> extension, std::string_view content);

    RepositorySnapshot snapshot(std::optional<std::string> persistence_message) const;

    // Why what memory holds may not be on disk: the read-only text, or the
    // last failed change's message until a change is written; none while
    // every change is stored.
    std::optional<std::string> const& unsaved_reason() const { return m_unsaved_reason; }
    bool is_read_only() const { return m_read_only; }

    RepositoryFile const& file() const { return m_file; }
    // Changes whenever a commit changes the dictionary, and only then: what
    // is prepared from the dictionary stays good while it stands still.
    std::uint64_t dictionary_revision() const { return m_dictionary_revision; }
    std::string const& path() const { return m_path; }

private:
    JsonRepository(RepositoryFile file, std::string directory, std::string path, FileOps& ops)
        : m_file(std::move(file))
        , m_directory(std::move(directory))
        , m_path(std::move(path))
        , m_ops(&ops)
    {
    }

    enum class DictionaryChange : std::uint8_t {
        // The caller cannot tell: the dictionaries are compared.
        Unknown,
        // `next` holds the stored dictionary, unchanged.
        None,
    };

    // With `unwritable`, read-only from the start and creating nothing;
    // without, read-only when the directory a change writes into turns out
    // not to be writable.
    static Result<JsonRepository, core::Error> open_with(std::filesystem::path const& directory, FileOps& ops, std::optional<core::Error> const& unwritable);
    // Read-only from now on, with the text for `unwritable`.
    void refuse_changes(std::string const& directory, core::Error const& unwritable);
    // Where a change writes: the data file, or for a link the file it
    // leads to, and the directory that holds it (and the temporary file).
    struct CommitTarget {
        std::string file;
        std::string directory;
    };
    Result<CommitTarget, core::Error> commit_target() const;
    // Makes `next` the content when it was written; leaves it as it was
    // otherwise. Keeps the `unsaved_reason` in step.
    Result<void, core::Error> commit_in_place(RepositoryFile& next, DictionaryChange change);
    Result<void, core::Error> write_in_place(RepositoryFile& next, DictionaryChange change);
    // A change of the settings or the history: `change` edits a copy of
    // everything but the dictionary, which is lent to the copy for the
    // commit instead of copied (a large one costs more to copy than to
    // write) and comes back when the commit fails.
    template<typename Change>
    Result<void, core::Error> commit_without_dictionary_change(Change&& change);
    // Writes `bytes` to `temporary`, renames it to `destination` and
    // flushes `directory`, the one that holds both.
    Result<void, core::Error> write_through_temporary(std::string const& temporary, std::string const& destination,
        std::string const& directory, std::string_view bytes);

    RepositoryFile m_file;
    std::uint64_t m_dictionary_revision { 1 };
    std::string m_directory;
    std::string m_path;
    FileOps* m_ops;
    bool m_read_only { false };
    std::optional<std::string> m_unsaved_reason;
    // The last written text's memory, reused by the next commit: fresh
    // pages for a whole file cost more than serialising into it.
    std::string m_buffer;
    // The dictionary's array as last written, and the dictionary revision
    // it was written at: a commit that leaves the dictionary alone copies
    // it instead of writing it again.
    std::string m_dictionary_text;
    std::uint64_t m_dictionary_text_revision { 0 };
};

}

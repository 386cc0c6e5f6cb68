// Files that a process of this program names after itself ("…-<pid>-…")
// and removes when it is done, left behind when the process ended without
// that clean-up (a kill, a crash, a power loss).
//
// `remove_files_of_ended_processes` removes from one directory the regular
// files whose name gives a writer that no longer exists. A name whose pid
// names a live process stays, whatever that process is: the pid may have
// been reused, but a writer that still runs must never lose its file. A
// symbolic link, a directory or anything else at such a name stays, and so
// does an entry that cannot be looked at or removed; nothing is followed,
// since every look and the removal are made relative to the opened
// directory without following links. Any thread; it touches nothing but
// the directory's entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include <sys/types.h>

namespace core {

// Decimal digits only (no sign, no space), the whole text, at most `limit`.
std::optional<std::uint64_t> decimal_digits_value(std::string_view text, std::uint64_t limit);

// A pid the system still knows: running, stopped or not yet reaped, ours
// or another user's.
bool process_exists(pid_t pid);

// The writer's pid that a name gives, or none for a name that is not one
// of the files looked for.
using WriterOfName = std::function<std::optional<pid_t>(std::string_view name)>;

enum class StaleFileOwner : std::uint8_t {
    // A directory of this user's own: whoever owns the file.
    Anyone,
    // A directory shared with other users (the temporary directory): only
    // a file this user owns.
    ThisUser,
};

struct StaleFiles {
    std::size_t removed { 0 };
    std::size_t kept { 0 }; // a writer that still runs
};

// A directory that cannot be opened or read removes nothing.
StaleFiles remove_files_of_ended_processes(std::filesystem::path const& directory, WriterOfName const& writer_of, StaleFileOwner owner);

}

// The temporary files of the data file: the name a commit writes through,
// and the removal of the ones that crashed writers left behind.
//
// A commit writes "zorvane-data.json.tmp-<pid>-<n>" beside the data file and
// renames it over the file; a writer killed in between leaves it there, and
// nothing else ever reads or removes it. `remove_stale_temporaries` runs at
// start with the data directory's instance lock held, so no other instance
// of this program commits there meanwhile, and removes only the files whose
// writer process no longer exists. A file whose pid names a live process
// is kept, whatever that process is: the pid may have been reused, but a
// writer that still runs must never lose the file it is writing. Any
// thread; it touches nothing but the directory's entries.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace desktop {

// `data_file` with ".tmp-<pid>-<write id>" appended.
std::string data_file_temporary_path(std::string_view data_file, pid_t pid, std::uint64_t write_id);

// The writer's pid of a temporary file of `data_file_name` named `name`;
// none for any other name.
std::optional<pid_t> temporary_writer_pid(std::string_view data_file_name, std::string_view name);

struct StaleTemporaries {
    std::size_t removed { 0 };
    std::size_t kept { 0 }; // a writer that still runs
};

// Removes, from `directory`, the regular files named as temporary files of
// the data file whose writer no longer runs. Entries that cannot be looked
// at or removed are left as they are.
StaleTemporaries remove_stale_temporaries(std::filesystem::path const& directory);

}

// RepositoryFile: the whole content of the data file "zorvane-data.json",
// and its reading and writing.
//
// Reading is strict: all four keys are required, a key given twice or a
// value of the wrong kind fails with the reader's message, ending in
// " at line L column C"; the settings are taken as stored. Writing lays the
// document out with two-space indentation, no line break after the final
// brace, non-ASCII text raw and non-finite numbers as null. Pure functions,
// any thread.
#pragma once

#include "core/error.h"
#include "desktop/records/result.h"
#include "desktop/repository/dictionary_entry.h"
#include "desktop/repository/history_entry.h"
#include "desktop/repository/settings.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace desktop {

inline constexpr std::uint32_t kDataFileVersion = 1;
inline constexpr char const* kDataFileName = "zorvane-data.json";

struct RepositoryFile {
    std::uint32_t version { kDataFileVersion };
    Settings settings;
    std::vector<DictionaryEntry> dictionary;
    // Newest first.
    std::vector<HistoryEntry> history;

    bool operator==(RepositoryFile const&) const = default;
};

Result<RepositoryFile, core::Error> read_repository_file(std::string_view text);

// The written form, built in `buffer` (cleared first; its memory is
// reused). Fails only when memory runs out.
Result<std::string, core::Error> write_repository_file(RepositoryFile const& file, std::string buffer = {});

struct WrittenRepositoryFile {
    std::string text;
    // Where the dictionary's array stands in `text`.
    std::size_t dictionary_begin { 0 };
    std::size_t dictionary_end { 0 };
};

// The same, with the dictionary's array copied from `dictionary_text` when
// given: the piece an earlier write of the same dictionary produced (its
// place is the same in every file, so the text is too). A commit that
// leaves the dictionary alone then writes only the settings and the
// history.
Result<WrittenRepositoryFile, core::Error> write_repository_file(RepositoryFile const& file, std::string buffer,
    std::optional<std::string_view> dictionary_text);

}

// Reading a dictionary file (plain text or CSV) into spoken/replacement
// pairs, with the report the user sees.
//
// `plan_dictionary_import` is pure: it decides, line by line, which pairs
// are new, which lines are skipped and which are rejected with a message,
// without touching any stored data; the repository then adds the pairs in
// one commit. It runs in time linear in the content and the existing
// dictionary, and beside the pairs it keeps holds at most the fields of one
// line and `kMaxListedImportErrors` messages. Any thread may call it.
#pragma once

#include "desktop/repository/dictionary_entry.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace desktop {

// The first rejected lines are listed with their messages; a file of
// millions of bad lines would otherwise make a reply of hundreds of
// megabytes that no one reads to the end. The rest are only counted.
inline constexpr std::size_t kMaxListedImportErrors = 100;

struct ImportReport {
    std::uint64_t imported { 0 };
    std::uint64_t skipped { 0 };
    bool cancelled { false };
    std::vector<std::string> errors;
    // Rejected lines beyond those in `errors`.
    std::uint64_t more_errors { 0 };

    std::uint64_t error_count() const { return errors.size() + more_errors; }

    std::string to_json() const;
    nlohmann::ordered_json to_json_value() const;

    bool operator==(ImportReport const&) const = default;
};

enum class ImportFormat {
    Text,
    Csv,
};

// CSV for the extension "csv" in any ASCII case, text for anything else.
ImportFormat import_format_for(std::optional<std::string_view> extension);

struct ImportedPair {
    std::string spoken;
    std::string replacement;
};

struct ImportPlan {
    ImportReport report;
    std::vector<ImportedPair> pairs;
};

// `existing` is the dictionary as stored; a spoken form already in it, or
// met earlier in this content, is skipped (byte for byte, case counts).
ImportPlan plan_dictionary_import(ImportFormat format, std::string_view content, std::span<DictionaryEntry const> existing);

}

// Reading a dictionary file (plain text or CSV) into spoken/replacement
// pairs, with the report the user sees.
//
// `plan_dictionary_import` is pure: it decides, line by line, which pairs
// are new, which lines are skipped and which are rejected with a message,
// without touching any stored data; the repository then adds the pairs in
// one commit. It runs in time linear in the content and the existing
// dictionary. Any thread may call it.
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

struct ImportReport {
    std::uint64_t imported { 0 };
    std::uint64_t skipped { 0 };
    bool cancelled { false };
    std::vector<std::string> errors;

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

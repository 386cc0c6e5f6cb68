// Small helpers for the repository tests: whole-file reads and writes, the
// names in a directory, sample records, and every changing operation.
#pragma once

#include "desktop/repository/history_entry.h"
#include "desktop/repository/json_repository.h"
#include "support/file_contents.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

inline desktop::HistoryEntry history_entry(std::string id, std::uint64_t timestamp = 1)
{
    return desktop::HistoryEntry {
        .id = std::move(id),
        .recognition = {
            .finalText = "你好。",
            .rawText = "嗯 你好",
            .wasCleaned = true,
            .language = "Chinese",
            .source = "microphone",
            .durationSeconds = 2.5,
            .latencySeconds = 0.75,
            .refinementProvider = desktop::TextRefinerProvider::CodexAppServer,
            .semanticRefined = true,
            .refinementLatencySeconds = 1.25,
            .refinementModel = desktop::CodexModel::Gpt56Luna,
            .refinementModelFallback = false,
        },
        .timestamp = timestamp,
    };
}

// One changing operation of the repository, run on a repository holding
// history entries "old-1" and "old-2" and one dictionary entry, so that it
// has something to change.
struct RepositoryChange {
    char const* name;
    std::function<bool(desktop::JsonRepository&)> run; // true when it answered an error
};

inline std::vector<RepositoryChange> const& repository_changes()
{
    using desktop::JsonRepository;
    static std::vector<RepositoryChange> const list {
        { "record_history", [](JsonRepository& r) { return !r.record_history(history_entry("new")); } },
        { "update_settings",
            [](JsonRepository& r) {
                desktop::Settings settings;
                settings.historyLimit = 1;
                return !r.update_settings(settings);
            } },
        { "clear_history", [](JsonRepository& r) { return !r.clear_history(); } },
        { "delete_history", [](JsonRepository& r) { return !r.delete_history("old-1"); } },
        { "add_dictionary", [](JsonRepository& r) { return !r.add_dictionary("x", "y"); } },
        { "update_dictionary", [](JsonRepository& r) { return !r.update_dictionary(r.file().dictionary[0].id, "x", "y"); } },
        { "delete_dictionary", [](JsonRepository& r) { return !r.delete_dictionary(r.file().dictionary[0].id); } },
        { "import_dictionary_text", [](JsonRepository& r) { return !r.import_dictionary_text(std::nullopt, "k=>v"); } },
    };
    return list;
}

}

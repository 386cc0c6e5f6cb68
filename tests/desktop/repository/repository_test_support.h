// Small helpers for the repository tests: whole-file reads and writes, the
// names in a directory, and sample records.
#pragma once

#include "desktop/repository/history_entry.h"
#include "support/file_contents.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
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

}

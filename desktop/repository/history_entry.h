// HistoryEntry: one kept recognition result, of a dictation or of a
// transcribed audio file.
//
// A plain value; the stored list lives under the repository lock. Fields
// carry their JSON keys as names, in written order. A number that is not
// finite is written as null; `with_finite_numbers` is what the repository
// stores, so every entry it writes reads back. Pure helpers, any thread.
#pragma once

#include "desktop/records/refiner_options.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

namespace desktop {

struct HistoryEntry {
    std::string id;
    std::string rawText;
    std::string finalText;
    std::string language;
    std::string source;
    std::optional<double> durationSeconds;
    double latencySeconds { 0 };
    TextRefinerProvider refinementProvider { TextRefinerProvider::LocalRules };
    bool semanticRefined { false };
    std::optional<double> refinementLatencySeconds;
    std::optional<CodexModel> refinementModel;
    bool refinementModelFallback { false };
    std::uint64_t timestamp { 0 };
    bool wasCleaned { false };

    // A non-finite latency becomes 0 (the key is required when read back),
    // a non-finite optional duration becomes absent.
    HistoryEntry with_finite_numbers() &&;

    nlohmann::ordered_json to_json_value() const;

    bool operator==(HistoryEntry const&) const = default;
};

// The list as the history commands answer it: one compact JSON array.
std::string history_to_json(std::span<HistoryEntry const> entries);

}

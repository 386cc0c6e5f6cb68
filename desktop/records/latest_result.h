// LatestResult: the last recognition result (of a dictation, an audio file
// or the self test) as the status snapshot shows it.
//
// A plain value built by the completion step; fields carry their JSON keys
// as names, in written order. Pure; any thread.
#pragma once

#include "desktop/records/refiner_options.h"

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace desktop {

struct LatestResult {
    std::string text;
    std::string rawText;
    bool wasCleaned { false };
    std::string language;
    std::optional<double> durationSeconds;
    double latencySeconds { 0 };
    TextRefinerProvider refinementProvider { TextRefinerProvider::LocalRules };
    bool semanticRefined { false };
    std::optional<double> refinementLatencySeconds;
    std::optional<CodexModel> refinementModel;
    bool refinementModelFallback { false };
    std::optional<std::string> refinementWarning;
    std::string engine;
    std::string source;

    nlohmann::ordered_json to_json_value() const;
    bool operator==(LatestResult const&) const = default;
};

}

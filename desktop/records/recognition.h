// Recognition: one recognition result as the user received it — the text,
// the text it was made from, and how it was recognised and refined. The
// latest result the status shows and each history entry the data file
// keeps hold one; each writes these fields among its own keys, in its own
// order (the history calls `finalText` what the status calls "text").
//
// A plain value; pure; any thread.
#pragma once

#include "desktop/records/refiner_options.h"

#include <optional>
#include <string>

namespace desktop {

struct Recognition {
    std::string finalText;
    std::string rawText;
    bool wasCleaned { false };
    std::string language;
    std::string source;
    std::optional<double> durationSeconds;
    double latencySeconds { 0 };
    TextRefinerProvider refinementProvider { TextRefinerProvider::LocalRules };
    bool semanticRefined { false };
    std::optional<double> refinementLatencySeconds;
    std::optional<CodexModel> refinementModel;
    bool refinementModelFallback { false };

    bool operator==(Recognition const&) const = default;
};

}

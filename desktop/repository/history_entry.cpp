#include "desktop/repository/history_entry.h"

#include "core/json_writer.h"
#include "desktop/repository/json_list.h"

#include <cmath>

namespace desktop {

namespace {

nlohmann::ordered_json optional_number(std::optional<double> value)
{
    if (!value)
        return nullptr;
    return *value;
}

}

HistoryEntry HistoryEntry::with_finite_numbers() &&
{
    if (!std::isfinite(latencySeconds))
        latencySeconds = 0;
    if (durationSeconds && !std::isfinite(*durationSeconds))
        durationSeconds.reset();
    if (refinementLatencySeconds && !std::isfinite(*refinementLatencySeconds))
        refinementLatencySeconds.reset();
    return std::move(*this);
}

nlohmann::ordered_json HistoryEntry::to_json_value() const
{
    return nlohmann::ordered_json {
        { "id", id },
        { "rawText", rawText },
        { "finalText", finalText },
        { "language", language },
        { "source", source },
        { "durationSeconds", optional_number(durationSeconds) },
        { "latencySeconds", latencySeconds },
        { "refinementProvider", wire_name(refinementProvider) },
        { "semanticRefined", semanticRefined },
        { "refinementLatencySeconds", optional_number(refinementLatencySeconds) },
        { "refinementModel", refinementModel ? nlohmann::ordered_json(wire_name(*refinementModel)) : nlohmann::ordered_json(nullptr) },
        { "refinementModelFallback", refinementModelFallback },
        { "timestamp", timestamp },
        { "wasCleaned", wasCleaned },
    };
}

std::string history_to_json(std::span<HistoryEntry const> entries)
{
    return core::json::write_compact(json_array(entries));
}

}

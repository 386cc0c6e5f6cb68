#include "desktop/repository/history_entry.h"

#include "desktop/repository/json_list.h"

#include <cmath>

namespace desktop {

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

void HistoryEntry::write_json(RecordWriter& writer) const
{
    writer.begin_object();
    writer.member("id", id);
    writer.member("rawText", rawText);
    writer.member("finalText", finalText);
    writer.member("language", language);
    writer.member("source", source);
    writer.member("durationSeconds", durationSeconds);
    writer.member("latencySeconds", latencySeconds);
    writer.member("refinementProvider", refinementProvider);
    writer.member("semanticRefined", semanticRefined);
    writer.member("refinementLatencySeconds", refinementLatencySeconds);
    writer.member("refinementModel", refinementModel);
    writer.member("refinementModelFallback", refinementModelFallback);
    writer.member("timestamp", timestamp);
    writer.member("wasCleaned", wasCleaned);
    writer.end_object();
}

nlohmann::ordered_json HistoryEntry::to_json_value() const
{
    return record_json_value(*this);
}

std::string history_to_json(std::span<HistoryEntry const> entries)
{
    return compact_list(entries);
}

}

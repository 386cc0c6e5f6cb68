#include "desktop/repository/history_entry.h"

#include "desktop/repository/json_list.h"
#include "desktop/repository/json_records.h"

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

nlohmann::ordered_json HistoryEntry::to_json_value() const
{
    return record_json_value(*this);
}

std::string history_to_json(std::span<HistoryEntry const> entries)
{
    return compact_list(entries);
}

}

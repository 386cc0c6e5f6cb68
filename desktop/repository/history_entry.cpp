/*
 * Makes a history entry's numbers fit for JSON and writes entries through their shared field list.
 */
#include "desktop/repository/history_entry.h"

#include "desktop/records/json_fields.h"
#include "desktop/repository/json_list.h"
#include "desktop/repository/json_records.h"

#include <cmath>

namespace desktop {

// Works on an entry the caller gives up, so its texts are moved on, not copied.
HistoryEntry HistoryEntry::with_finite_numbers() &&
{
    auto& r = recognition;
    if (!std::isfinite(r.latencySeconds))
        r.latencySeconds = 0;
    // An absent value stays absent; only a present NaN or infinity is cleared.
    if (r.durationSeconds && !std::isfinite(*r.durationSeconds))
        r.durationSeconds.reset();
    if (r.refinementLatencySeconds && !std::isfinite(*r.refinementLatencySeconds))
        r.refinementLatencySeconds.reset();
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

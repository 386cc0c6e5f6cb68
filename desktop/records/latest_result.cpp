/*
 * Writes a LatestResult as one ordered JSON object driven by a table instead of hand-written
 * assignments. to_json_value hands the record to record_json_value, which works from the Record
 * specialisation for the type. A key is therefore added, renamed or moved in that table alone.
 */
#include "desktop/records/latest_result.h"

#include "core/json_record.h"
#include "desktop/records/json_fields.h"

#include <tuple>

template<>
struct core::json::Record<desktop::LatestResult> {
    using L = desktop::LatestResult;
    using R = desktop::Recognition;
    static constexpr std::string_view name = "LatestResult";
    // The position in the tuple is the position in the JSON. Entries with two member pointers go
    // through `recognition` first, so its fields lie flat beside `engine` and the warning, not in
    // a nested object.
    static constexpr auto fields = std::tuple {
        field("text", &L::recognition, &R::finalText),
        field("rawText", &L::recognition, &R::rawText),
        field("wasCleaned", &L::recognition, &R::wasCleaned),
        field("language", &L::recognition, &R::language),
        field("durationSeconds", &L::recognition, &R::durationSeconds),
        field("latencySeconds", &L::recognition, &R::latencySeconds),
        field("refinementProvider", &L::recognition, &R::refinementProvider),
        field("semanticRefined", &L::recognition, &R::semanticRefined),
        field("refinementLatencySeconds", &L::recognition, &R::refinementLatencySeconds),
        field("refinementModel", &L::recognition, &R::refinementModel),
        field("refinementModelFallback", &L::recognition, &R::refinementModelFallback),
        field("refinementWarning", &L::refinementWarning),
        field("engine", &L::engine),
        field("source", &L::recognition, &R::source),
    };
};

namespace desktop {

nlohmann::ordered_json LatestResult::to_json_value() const
{
    return record_json_value(*this);
}

}

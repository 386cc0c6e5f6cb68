/*
 * Ties the members of LiveAsrStatus to their JSON keys, the table from which its JSON form is
 * written.
 */
#include "desktop/live_asr/live_asr_record.h"

#include "core/json_record.h"
#include "desktop/records/json_fields.h"

#include <tuple>

template<>
struct core::json::Record<desktop::LiveAsrStatus> {
    using L = desktop::LiveAsrStatus;
    static constexpr std::string_view name = "LiveAsrStatus";
    // A member added to the struct stays out of the JSON until it is listed here, and the order of
    // this list is the order of the keys.
    static constexpr auto fields = std::tuple {
        field("active", &L::active),
        field("text", &L::text),
        field("stableText", &L::stableText),
        field("chunksProcessed", &L::chunksProcessed),
        field("audioSeconds", &L::audioSeconds),
        field("latencySeconds", &L::latencySeconds),
        field("lastLatencySeconds", &L::lastLatencySeconds),
        field("engine", &L::engine),
        field("fallbackRequired", &L::fallbackRequired),
        field("error", &L::error),
    };
};

namespace desktop {

nlohmann::ordered_json LiveAsrStatus::to_json_value() const
{
    return record_json_value(*this);
}

}

/*
 * Writes a refinement's progress as JSON from a field list that stands beside the writer.
 */
#include "desktop/state/refinement_progress_record.h"

#include "core/json_record.h"
#include "desktop/records/json_fields.h"

#include <tuple>

// Stands ahead of `to_json_value`, because a specialization must be declared before the first use
// that would instantiate it.
template<>
struct core::json::Record<desktop::RefinementProgress> {
    using P = desktop::RefinementProgress;
    static constexpr std::string_view name = "RefinementProgress";
    // A struct member left out here still counts in `operator==`.
    static constexpr auto fields = std::tuple {
        field("messageSentSeconds", &P::messageSentSeconds),
        field("firstTextSeconds", &P::firstTextSeconds),
        field("generationFinishedSeconds", &P::generationFinishedSeconds),
        field("zorvaneCompletedSeconds", &P::zorvaneCompletedSeconds),
        field("failedSeconds", &P::failedSeconds),
        field("retryCount", &P::retryCount),
        field("error", &P::error),
    };
};

namespace desktop {

nlohmann::ordered_json RefinementProgress::to_json_value() const
{
    return record_json_value(*this);
}

}

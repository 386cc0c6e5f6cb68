/*
 * Ties the members of InsertionOutcome to their JSON keys, the table from which its JSON form is
 * written.
 */
#include "desktop/insertion/insertion_record.h"

#include "core/json_record.h"
#include "desktop/records/json_fields.h"

#include <tuple>

// This specialization must stand before to_json_value, whose writer call relies on it.
template<>
struct core::json::Record<desktop::InsertionOutcome> {
    using I = desktop::InsertionOutcome;
    static constexpr std::string_view name = "InsertionOutcome";
    static constexpr auto fields = std::tuple {
        field("state", &I::state),
        field("message", &I::message),
    };
};

namespace desktop {

nlohmann::ordered_json InsertionOutcome::to_json_value() const
{
    return record_json_value(*this);
}

}

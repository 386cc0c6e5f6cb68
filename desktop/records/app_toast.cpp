/*
 * Gives the toast payload its JSON form: to_json_value runs the field list through
 * record_json_value, and the ordered object keeps the list's order.
 */
#include "desktop/records/app_toast.h"

#include "core/json_record.h"
#include "desktop/records/json_fields.h"

#include <tuple>

// Must stand before to_json_value, whose call needs this specialisation.
template<>
struct core::json::Record<desktop::AppToastPayload> {
    using T = desktop::AppToastPayload;
    static constexpr std::string_view name = "AppToastPayload";
    static constexpr auto fields = std::tuple {
        field("title", &T::title),
        field("message", &T::message),
        field("tone", &T::tone),
    };
};

namespace desktop {

nlohmann::ordered_json AppToastPayload::to_json_value() const
{
    return record_json_value(*this);
}

}

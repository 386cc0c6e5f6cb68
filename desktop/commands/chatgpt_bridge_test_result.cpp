/*
 * Writes a bridge test's result as JSON under the keys `text` and `latencySeconds`, by way of a
 * `Record` specialisation that lists the fields for the shared record writer.
 */
#include "desktop/commands/chatgpt_bridge_test_result.h"

#include "core/json_record.h"
#include "desktop/records/json_fields.h"

#include <tuple>

template<>
struct core::json::Record<desktop::ChatGptBridgeTestResult> {
    using T = desktop::ChatGptBridgeTestResult;
    static constexpr std::string_view name = "ChatGptBridgeTestResult";
    static constexpr auto fields = std::tuple {
        field("text", &T::text),
        field("latencySeconds", &T::latencySeconds),
    };
};

namespace desktop {

nlohmann::ordered_json ChatGptBridgeTestResult::to_json_value() const
{
    return record_json_value(*this);
}

}

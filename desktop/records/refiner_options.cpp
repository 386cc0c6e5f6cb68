#include "desktop/records/refiner_options.h"

namespace desktop {

std::string_view protocol_id(CodexReasoningEffort effort)
{
    // The protocol speaks the same identifiers the settings store.
    return core::json::wire_name(effort);
}

}

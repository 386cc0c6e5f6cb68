#include "desktop/state/host_status.h"

#include "core/json_writer.h"
#include "desktop/records/json_fields.h"
#include "desktop/state/host_status_fields.h"

namespace desktop {

nlohmann::ordered_json HostStatus::to_json_value() const
{
    return fields_json(*this, host_status_fields::kFields);
}

std::string HostStatus::to_json() const
{
    return core::json::write_compact(to_json_value());
}

}

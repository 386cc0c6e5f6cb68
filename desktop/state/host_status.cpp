/*
 * Turns a status snapshot into JSON from the shared field list, so a key added to that list is
 * written without a change here.
 */
#include "desktop/state/host_status.h"

#include "core/json_writer.h"
#include "desktop/records/json_fields.h"
#include "desktop/records/snapshot_sequence.h"
#include "desktop/state/host_status_fields.h"

namespace desktop {

nlohmann::ordered_json HostStatus::to_json_value() const
{
    auto json = fields_json(*this, host_status_fields::kFields);
    append_sequence(json, sequence);
    return json;
}

std::string HostStatus::to_json() const
{
    return core::json::write_compact(to_json_value());
}

}

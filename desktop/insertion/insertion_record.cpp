#include "desktop/insertion/insertion_record.h"

namespace desktop {

nlohmann::ordered_json InsertionOutcome::to_json_value() const
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["state"] = state;
    json["message"] = message;
    return json;
}

}

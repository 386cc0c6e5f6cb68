#include "desktop/state/refinement_progress_record.h"

#include "desktop/records/json_optional.h"

namespace desktop {

nlohmann::ordered_json RefinementProgress::to_json_value() const
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["messageSentSeconds"] = optional_json(messageSentSeconds);
    json["firstTextSeconds"] = optional_json(firstTextSeconds);
    json["generationFinishedSeconds"] = optional_json(generationFinishedSeconds);
    json["zorvaneCompletedSeconds"] = optional_json(zorvaneCompletedSeconds);
    json["failedSeconds"] = optional_json(failedSeconds);
    json["retryCount"] = retryCount;
    json["error"] = optional_json(error);
    return json;
}

}

#include "desktop/records/latest_result.h"

#include "desktop/records/json_optional.h"

namespace desktop {

nlohmann::ordered_json LatestResult::to_json_value() const
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["text"] = text;
    json["rawText"] = rawText;
    json["wasCleaned"] = wasCleaned;
    json["language"] = language;
    json["durationSeconds"] = optional_json(durationSeconds);
    json["latencySeconds"] = latencySeconds;
    json["refinementProvider"] = refinementProvider;
    json["semanticRefined"] = semanticRefined;
    json["refinementLatencySeconds"] = optional_json(refinementLatencySeconds);
    json["refinementModel"] = optional_json(refinementModel);
    json["refinementModelFallback"] = refinementModelFallback;
    json["refinementWarning"] = optional_json(refinementWarning);
    json["engine"] = engine;
    json["source"] = source;
    return json;
}

}

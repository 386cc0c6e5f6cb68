#include "desktop/live_asr/live_asr_record.h"

#include "desktop/records/json_optional.h"

namespace desktop {

nlohmann::ordered_json LiveAsrStatus::to_json_value() const
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["active"] = active;
    json["text"] = text;
    json["stableText"] = stableText;
    json["chunksProcessed"] = chunksProcessed;
    json["audioSeconds"] = audioSeconds;
    json["latencySeconds"] = latencySeconds;
    json["lastLatencySeconds"] = lastLatencySeconds;
    json["engine"] = engine;
    json["fallbackRequired"] = fallbackRequired;
    json["error"] = optional_json(error);
    return json;
}

}

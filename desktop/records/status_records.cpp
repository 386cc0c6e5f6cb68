/*
 * Writes the status records to JSON by assigning keys one after another to an ordered object, so
 * the order of the assignments is the order in the output. Optional fields go through
 * optional_json.
 */
#include "desktop/records/status_records.h"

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
    // The key is written even without an error, as null, so a reader finds the same keys in each
    // record.
    json["error"] = optional_json(error);
    return json;
}

std::string_view insertion_state_name(InsertionState state)
{
    // Failed leaves the switch for the final return, which also answers for a value outside the
    // enumeration. These texts repeat the Variants table of InsertionState, and the two must stay
    // equal.
    switch (state) {
    case InsertionState::CopiedNeedsPermission:
        return "copiedNeedsPermission";
    case InsertionState::CopiedOnly:
        return "copiedOnly";
    case InsertionState::Pasted:
        return "pasted";
    case InsertionState::Failed:
        break;
    }
    return "failed";
}

nlohmann::ordered_json InsertionOutcome::to_json_value() const
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["state"] = insertion_state_name(state);
    json["message"] = message;
    return json;
}

nlohmann::ordered_json RefinementProgress::to_json_value() const
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    // A stage not yet reached is null, which keeps it distinct from a stamp of 0 seconds.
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

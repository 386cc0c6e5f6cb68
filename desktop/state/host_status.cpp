#include "desktop/state/host_status.h"

#include "core/json_writer.h"
#include "desktop/records/json_optional.h"

#include <cmath>
#include <cstdlib>
#include <fmt/format.h>

namespace desktop {

namespace {

template<typename T>
nlohmann::ordered_json record_or_null(std::optional<T> const& record)
{
    if (!record)
        return nullptr;
    return record->to_json_value();
}

}

double float_for_json(float value)
{
    if (!std::isfinite(value))
        return static_cast<double>(value);
    // fmt writes the shortest text that reads back as the same float.
    auto const text = fmt::format("{}", value);
    return std::strtod(text.c_str(), nullptr);
}

nlohmann::ordered_json HostStatus::to_json_value() const
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["workerRunning"] = workerRunning;
    json["workerReady"] = workerReady;
    json["engine"] = engine;
    json["engineAvailable"] = engineAvailable;
    json["modelLoaded"] = modelLoaded;
    json["modelAvailable"] = modelAvailable;
    json["sessionState"] = core::json_name(sessionState);
    json["latestResult"] = record_or_null(latestResult);
    json["message"] = optional_json(message);
    json["shortcutLabel"] = shortcutLabel;
    json["shortcutRegistered"] = shortcutRegistered;
    json["shortcutMessage"] = shortcutMessage;
    json["microphoneReady"] = microphoneReady;
    json["microphoneMessage"] = optional_json(microphoneMessage);
    json["captureMode"] = optional_json(captureMode);
    json["recordingDurationSeconds"] = optional_json(recordingDurationSeconds);
    json["recordingLevel"] = float_for_json(recordingLevel);
    json["liveAsr"] = record_or_null(liveAsr);
    json["insertion"] = record_or_null(insertion);
    json["settings"] = settings.to_json_value();
    json["dictionaryCount"] = dictionaryCount;
    json["historyCount"] = historyCount;
    json["persistenceMessage"] = optional_json(persistenceMessage);
    json["textRefinerAvailable"] = textRefinerAvailable;
    json["textRefinerMessage"] = textRefinerMessage;
    json["refinementProgress"] = record_or_null(refinementProgress);
    json["cancelAvailable"] = cancelAvailable;
    json["escapeCancelRegistered"] = escapeCancelRegistered;
    json["overlayAction"] = overlay_action_json(overlayAction);
    json["overlayActionAttached"] = overlayActionAttached;
    json["showRefinementProgressInOverlay"] = showRefinementProgressInOverlay;
    return json;
}

std::string HostStatus::to_json() const
{
    return core::json::write_compact(to_json_value());
}

}

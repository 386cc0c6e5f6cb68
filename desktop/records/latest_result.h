// LatestResult: the last recognition result (of a dictation, an audio file
// or the self test) as the status snapshot shows it.
//
// A plain value built by the completion step: the recognition, with the
// refiner's warning and the engine that recognised it. Its JSON keys, in
// written order, are the field list of latest_result.cpp. Pure; any thread.
#pragma once

#include "desktop/records/recognition.h"

#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace desktop {

struct LatestResult {
    Recognition recognition;
    std::optional<std::string> refinementWarning;
    std::string engine;

    nlohmann::ordered_json to_json_value() const;
    bool operator==(LatestResult const&) const = default;
};

}

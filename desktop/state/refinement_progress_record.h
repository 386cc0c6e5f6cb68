// RefinementProgress: the progress of one ChatGPT refinement as the status
// snapshot carries it (refinement_progress.h moves it along).
//
// A plain value; fields carry their JSON keys as names and are declared in
// the order they are written (the field list beside the writer). The JSON
// writer is pure; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace desktop {

// Stamps are seconds since the refinement started; a new record has none.
struct RefinementProgress {
    std::optional<double> messageSentSeconds;
    std::optional<double> firstTextSeconds;
    std::optional<double> generationFinishedSeconds;
    std::optional<double> zorvaneCompletedSeconds;
    std::optional<double> failedSeconds;
    std::uint8_t retryCount { 0 };
    std::optional<std::string> error;

    bool is_finished() const { return zorvaneCompletedSeconds.has_value() || failedSeconds.has_value(); }

    nlohmann::ordered_json to_json_value() const;
    bool operator==(RefinementProgress const&) const = default;
};

}

// LiveAsrStatus: the live-recognition status as the status snapshot
// carries it.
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

struct LiveAsrStatus {
    bool active { false };
    std::string text;
    std::string stableText;
    std::uint64_t chunksProcessed { 0 };
    double audioSeconds { 0 };
    double latencySeconds { 0 };
    double lastLatencySeconds { 0 };
    std::string engine;
    bool fallbackRequired { false };
    std::optional<std::string> error;

    nlohmann::ordered_json to_json_value() const;
    bool operator==(LiveAsrStatus const&) const = default;
};

}

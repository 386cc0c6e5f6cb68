// The small records that travel inside the status snapshot although other
// parts of the program produce them: the live-recognition status, the
// outcome of the last copy or paste, and the progress of one ChatGPT
// refinement with the updates that feed it.
//
// Plain values; fields carry their JSON keys as names and are declared in
// the order they are written. The JSON writers are pure; any thread.
#pragma once

#include "core/json_variants.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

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

enum class InsertionState : std::uint8_t {
    CopiedNeedsPermission = 0,
    CopiedOnly = 1,
    Pasted = 2,
    Failed = 3,
};

}

template<>
struct core::json::Variants<desktop::InsertionState> {
    static constexpr std::array<std::string_view, 4> names { "copiedNeedsPermission", "copiedOnly", "pasted", "failed" };
};

namespace desktop {

struct InsertionOutcome {
    InsertionState state { InsertionState::Failed };
    std::string message;

    nlohmann::ordered_json to_json_value() const;
    bool operator==(InsertionOutcome const&) const = default;
};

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

enum class RefinementStage : std::uint8_t {
    MessageSent = 0,
    FirstText = 1,
    GenerationFinished = 2,
    Retrying = 3,
    Completed = 4,
};

}

template<>
struct core::json::Variants<desktop::RefinementStage> {
    static constexpr std::array<std::string_view, 5> names { "messageSent", "firstText", "generationFinished", "retrying", "completed" };
};

namespace desktop {

struct RefinementProgressUpdate {
    RefinementStage stage { RefinementStage::Completed };
    double seconds { 0 };
};

}

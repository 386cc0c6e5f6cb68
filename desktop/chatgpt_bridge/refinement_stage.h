// The stages of one ChatGPT refinement as the chat page's turn reports
// them, and the update that carries one stage to the refiner's caller.
//
// Plain values; the stage's wire names are what the turn's page script
// reports. Any thread.
#pragma once

#include "core/json_variants.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace desktop {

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

// InsertionOutcome: how the last copy or paste ended, as the status
// snapshot and the history copy's reply carry it.
//
// A plain value; fields carry their JSON keys as names and are declared in
// the order they are written (the field list beside the writer). The JSON
// writer is pure; any thread.
#pragma once

#include "core/json_variants.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace desktop {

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

}

// HistoryEntry: one kept recognition result, of a dictation or of a
// transcribed audio file.
//
// A plain value; the stored list lives under the repository lock. Its JSON
// keys, in written order, are its field list (json_records.h). A number
// that is not finite is written as null; `with_finite_numbers` is what the
// repository stores, so every entry it writes reads back. Pure helpers,
// any thread.
#pragma once

#include "desktop/records/recognition.h"

#include <cstdint>
#include <span>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace desktop {

struct HistoryEntry {
    std::string id;
    Recognition recognition;
    std::uint64_t timestamp { 0 };

    // A non-finite latency becomes 0 (the key is required when read back),
    // a non-finite optional duration becomes absent.
    HistoryEntry with_finite_numbers() &&;

    nlohmann::ordered_json to_json_value() const;

    bool operator==(HistoryEntry const&) const = default;
};

// The list as the history commands answer it: one compact JSON array.
std::string history_to_json(std::span<HistoryEntry const> entries);

}

// DictionaryEntry: one pair of the personal dictionary, a spoken form as the
// recogniser writes it and the text the user wants in its place.
//
// A plain value; the stored list lives under the repository lock. Fields
// carry their JSON keys as names, in written order. The JSON helpers are
// pure and may run on any thread.
#pragma once

#include "core/error.h"
#include "desktop/records/result.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace desktop {

struct DictionaryEntry {
    std::string id;
    std::string spoken;
    std::string replacement;
    std::uint64_t createdAt { 0 };
    std::uint64_t updatedAt { 0 };

    nlohmann::ordered_json to_json_value() const;

    bool operator==(DictionaryEntry const&) const = default;
};

inline constexpr std::size_t kMaxSpokenLength = 120;
inline constexpr std::size_t kMaxReplacementLength = 240;

// Both values must hold more than whitespace and stay within their lengths,
// counted on the values exactly as passed. The failure is the user's
// message.
Result<void, core::Error> validate_dictionary_values(std::string_view spoken, std::string_view replacement);

// The list as the dictionary commands answer it: one compact JSON array.
std::string dictionary_to_json(std::span<DictionaryEntry const> entries);

}

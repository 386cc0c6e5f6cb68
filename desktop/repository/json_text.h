// The two written forms of the repository's JSON: compact for the frontend,
// two-space indented for the data file.
//
// Pure; any thread. Non-ASCII text is written raw, floats in their shortest
// round-trip form, non-finite numbers as null, and invalid UTF-8 inside a
// string is replaced rather than refused, so writing never fails.
#pragma once

#include <span>
#include <string>

#include <nlohmann/json.hpp>

namespace desktop {

std::string compact_json(nlohmann::ordered_json const& value);
std::string indented_json(nlohmann::ordered_json const& value);

// An array of the records' own JSON values, in order.
template<typename Record>
nlohmann::ordered_json json_array(std::span<Record const> records)
{
    auto list = nlohmann::ordered_json::array();
    for (auto const& record : records)
        list.push_back(record.to_json_value());
    return list;
}

}

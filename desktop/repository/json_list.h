// A JSON array of records, each written by its own `to_json_value`, in
// order. Pure; any thread.
#pragma once

#include <span>

#include <nlohmann/json.hpp>

namespace desktop {

template<typename Record>
nlohmann::ordered_json json_array(std::span<Record const> records)
{
    auto list = nlohmann::ordered_json::array();
    for (auto const& record : records)
        list.push_back(record.to_json_value());
    return list;
}

}

// AppToastPayload: the payload of "zorvane://toast", a short notice the
// main window shows. A plain value; pure; any thread.
#pragma once

#include <string>

#include <nlohmann/json_fwd.hpp>

namespace desktop {

inline constexpr char const* kToastEvent = "zorvane://toast";

struct AppToastPayload {
    std::string title;
    std::string message;
    std::string tone; // "success" or "info" from the program; the page also styles "error"

    nlohmann::ordered_json to_json_value() const;

    bool operator==(AppToastPayload const&) const = default;
};

}

// ChatGptBridgeTestResult: the reply of the ChatGPT bridge's test, the
// text the page answered and how long the turn took. A plain value; pure;
// any thread.
#pragma once

#include <string>

#include <nlohmann/json_fwd.hpp>

namespace desktop {

struct ChatGptBridgeTestResult {
    std::string text;
    double latencySeconds { 0 };

    nlohmann::ordered_json to_json_value() const;
};

}

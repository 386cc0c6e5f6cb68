// The records that cross the refiner interface: what a caller asks of a
// refiner, what a refiner answers, and what the pipeline hands back.
//
// Plain values. A `RefinementRequest` is built by its caller for one call
// and only borrowed by the pipeline and the refiner, so the views and
// callbacks inside it need only outlive that call.
#pragma once

#include "desktop/chatgpt_bridge/refinement_stage.h"
#include "desktop/records/refiner_options.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace desktop {

struct RefinerAvailability {
    std::string message;
    bool available { false };

    bool operator==(RefinerAvailability const&) const = default;
};

// The ChatGPT page's state after a login window or a profile change.
struct RefinerSessionStatus {
    std::string message;
    bool ready { false };

    bool operator==(RefinerSessionStatus const&) const = default;
};

// What a logout leaves for the user to know: a note when a browser that is
// not the program's own was found on the DevTools port and left running.
struct ChatGptLogout {
    std::optional<std::string> note;

    bool operator==(ChatGptLogout const&) const = default;
};

struct RefinementRequest {
    // Only the ChatGPT refiner reports progress and asks about a cancel;
    // either may be empty.
    std::function<void(RefinementProgressUpdate)> progress;
    std::function<bool()> cancelled;
    std::string_view text;
    std::string_view language;
    // The app-server choices; the other refiners ignore them.
    CodexReasoningEffort codex_effort { CodexReasoningEffort::High };
    CodexModel codex_model { CodexModel::Gpt56Luna };
    CodexSpeed codex_speed { CodexSpeed::Standard };
};

struct RefinerResult {
    std::string text;
    // Set only by the app-server refiner: the model that wrote the text.
    std::optional<CodexModel> model;
    bool model_fallback { false };

    bool operator==(RefinerResult const&) const = default;
};

// Always a text: the refined one, or the cleaned input with a warning.
struct RefinementOutcome {
    std::string text;
    TextRefinerProvider provider { TextRefinerProvider::LocalRules };
    bool semantic_refined { false };
    std::optional<double> latency_seconds;
    std::optional<CodexModel> model;
    bool model_fallback { false };
    std::optional<std::string> warning;

    bool operator==(RefinementOutcome const&) const = default;
};

}

// RefinementPipeline: one text refiner per provider.
//
// This build carries no refiner yet, so every provider is reported as not
// installed with the pipeline's own text, and the operations that address
// the refiners find none to address. The list never changes after
// construction, so any thread may call without a lock.
#pragma once

#include "desktop/refinement/refiner_options.h"

#include <filesystem>
#include <string>

namespace desktop {

struct RefinerAvailability {
    std::string message;
    bool available { false };

    bool operator==(RefinerAvailability const&) const = default;
};

// Where the refiners keep their files, as the start-up decides them.
struct RefinementPipelineConfig {
    std::filesystem::path refiner_sandbox;
    std::filesystem::path browser_profile;
    std::filesystem::path managed_browser;
    bool chatgpt_browser_debug { false };
    ChatGptModel chatgpt_model { ChatGptModel::Gpt56Sol };
    ChatGptReasoningEffort chatgpt_effort { ChatGptReasoningEffort::Instant };
};

class RefinementPipeline {
public:
    explicit RefinementPipeline(RefinementPipelineConfig config = {});

    RefinerAvailability availability(TextRefinerProvider provider) const;
    void set_chatgpt_browser_debug(bool enabled);
    // Shuts every refiner down, in the pipeline's order.
    void shutdown_all();

    RefinementPipelineConfig const& config() const { return m_config; }

private:
    RefinementPipelineConfig m_config;
};

}

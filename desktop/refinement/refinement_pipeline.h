// RefinementPipeline: one text refiner per provider, and the refinement
// that always ends with a text.
//
// The refiners sit in a fixed list, in the order local rules, ChatGPT web
// page, Codex app-server; a provider is looked up as the first refiner
// that names it. The list never changes after construction, so the
// pipeline needs no lock and any thread may call it; each refiner guards
// itself. `refine` blocks its caller until the refiner answers, and turns
// every failure into the cleaned text with a warning.
#pragma once

#include "desktop/chatgpt_bridge/chatgpt_bridge_config.h"
#include "desktop/insertion/insertion_services.h"
#include "desktop/records/refiner_options.h"
#include "desktop/refinement/app_server/app_server_config.h"
#include "desktop/refinement/refinement_records.h"
#include "desktop/refinement/text_refiner.h"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace desktop {

// Where the refiners keep their files and what they start with, as the
// start-up decides them.
struct RefinementPipelineConfig {
    // The Codex app-server: program, time-out and the "refiner-sandbox"
    // working directory.
    CodexAppServerConfig app_server;
    // The ChatGPT bridge: the browser profile, the managed browser, the
    // debug-window choice, the site and the port.
    ChatGptBridgeConfig chatgpt;
    ChatGptModel chatgpt_model { ChatGptModel::Gpt56Sol };
    ChatGptReasoningEffort chatgpt_effort { ChatGptReasoningEffort::Instant };
    // Where the ChatGPT refiner finds the frontmost application, to bring
    // it back after the browser came forward.
    InsertionServices focus;
};

class RefinementPipeline {
public:
    explicit RefinementPipeline(RefinementPipelineConfig config = {});
    // These refiners, in this order; for tests and tools.
    static RefinementPipeline with_refiners(std::vector<std::unique_ptr<TextRefiner>> refiners);

    RefinementPipeline(RefinementPipeline&&) noexcept = default;
    RefinementPipeline& operator=(RefinementPipeline&&) noexcept = default;

    // The first refiner for `provider`, or null.
    TextRefiner* find(TextRefinerProvider provider) const;
    std::span<std::unique_ptr<TextRefiner> const> refiners() const { return m_refiners; }

    // The refiner's own answer, or "尚未安装{}适配器。" when there is none.
    RefinerAvailability availability(TextRefinerProvider provider) const;
    RefinementOutcome refine(TextRefinerProvider provider, RefinementRequest const& request) const;
    // Hands the flag to the first ChatGPT refiner, if any.
    void set_chatgpt_browser_debug(bool enabled) const;
    // Shuts every refiner down, in the list's order.
    void shutdown_all() const;

    RefinementPipelineConfig const& config() const { return m_config; }

private:
    RefinementPipeline(RefinementPipelineConfig config, std::vector<std::unique_ptr<TextRefiner>> refiners);

    RefinementPipelineConfig m_config;
    std::vector<std::unique_ptr<TextRefiner>> m_refiners;
};

}

/*
 * Chooses a refiner by provider, runs it, and turns its answer or its error into one outcome
 * record. A refinement passes three gates in order: the refiner exists, it reports itself
 * available, and its `refine` succeeds. Failing one ends in `fallback`, which returns the
 * request's own text with a warning. The other calls use the same list, either through `find` or
 * by walking it whole.
 */
#include "desktop/refinement/refinement_pipeline.h"

#include "desktop/refinement/app_server/codex_app_server_refiner.h"
#include "desktop/refinement/local_rules_refiner.h"
#include "desktop/refinement/chatgpt_web_refiner.h"

#include <chrono>
#include <fmt/format.h>

namespace desktop {

namespace {

std::vector<std::unique_ptr<TextRefiner>> standard_refiners(RefinementPipelineConfig const& config)
{
    std::vector<std::unique_ptr<TextRefiner>> refiners;
    refiners.push_back(std::make_unique<LocalRulesRefiner>());
    refiners.push_back(std::make_unique<ChatGptWebRefiner>(config.chatgpt, std::string(core::json::label(config.chatgpt_model)),
        std::string(core::json::label(config.chatgpt_effort)), config.focus));
    refiners.push_back(std::make_unique<CodexAppServerRefiner>(config.app_server));
    return refiners;
}

// Names local rules as the provider whichever refiner was asked for, since the text returned is
// the unrefined input; the warning alone tells what went wrong.
RefinementOutcome fallback(std::string_view text, std::string warning)
{
    return {
        .text = std::string(text),
        .provider = TextRefinerProvider::LocalRules,
        .semantic_refined = false,
        .latency_seconds = std::nullopt,
        .model = std::nullopt,
        .model_fallback = false,
        .warning = std::move(warning),
    };
}

}

// `config` is copied rather than moved into the first argument, because `standard_refiners` reads
// it in the same call and the order in which arguments are evaluated is not fixed.
RefinementPipeline::RefinementPipeline(RefinementPipelineConfig config)
    : RefinementPipeline(config, standard_refiners(config))
{
}

RefinementPipeline::RefinementPipeline(RefinementPipelineConfig config, std::vector<std::unique_ptr<TextRefiner>> refiners)
    : m_config(std::move(config))
    , m_refiners(std::move(refiners))
{
}

RefinementPipeline RefinementPipeline::with_refiners(std::vector<std::unique_ptr<TextRefiner>> refiners)
{
    return RefinementPipeline({}, std::move(refiners));
}

TextRefiner* RefinementPipeline::find(TextRefinerProvider provider) const
{
    for (auto const& refiner : m_refiners) {
        if (refiner->provider() == provider)
            return refiner.get();
    }
    return nullptr;
}

RefinerAvailability RefinementPipeline::availability(TextRefinerProvider provider) const
{
    if (auto* refiner = find(provider))
        return refiner->availability();
    return { .message = fmt::format("尚未安装{}适配器。", core::json::label(provider)), .available = false };
}

RefinementOutcome RefinementPipeline::refine(TextRefinerProvider provider, RefinementRequest const& request) const
{
    auto* refiner = find(provider);
    if (refiner == nullptr)
        return fallback(request.text, fmt::format("{}适配器不存在，已使用本地规则结果。", core::json::label(provider)));
    auto availability = refiner->availability();
    // The refiner's own availability message becomes the warning unchanged, whereas an error from
    // `refine` is wrapped in a sentence naming the provider.
    if (!availability.available)
        return fallback(request.text, std::move(availability.message));

    // The steady clock keeps the latency right when the system time is changed; the availability
    // check above is not counted.
    auto const started = std::chrono::steady_clock::now();
    auto result = refiner->refine(request);
    auto const elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (!result)
        return fallback(request.text, fmt::format("{}暂时不可用（{}），已使用本地规则结果。", core::json::label(provider), result.error().display_text()));

    // A ChatGPT answer after 2.5 seconds gives `semantic_refined` true and a latency of 2.5; local
    // rules give false and no latency, however long they took.
    bool const semantic = provider != TextRefinerProvider::LocalRules;
    return {
        .text = std::move(result->text),
        .provider = provider,
        .semantic_refined = semantic,
        .latency_seconds = semantic ? std::optional(elapsed) : std::nullopt,
        .model = result->model,
        .model_fallback = result->model_fallback,
        .warning = std::nullopt,
    };
}

void RefinementPipeline::set_chatgpt_browser_debug(bool enabled) const
{
    if (auto* refiner = find(TextRefinerProvider::ChatGptWeb))
        refiner->set_chatgpt_browser_debug(enabled);
}

void RefinementPipeline::shutdown_all() const
{
    for (auto const& refiner : m_refiners)
        refiner->shutdown();
}

}

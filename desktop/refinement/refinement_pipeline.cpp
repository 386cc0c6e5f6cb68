#include "desktop/refinement/refinement_pipeline.h"

#include <fmt/format.h>

namespace desktop {

RefinementPipeline::RefinementPipeline(RefinementPipelineConfig config)
    : m_config(std::move(config))
{
}

RefinerAvailability RefinementPipeline::availability(TextRefinerProvider provider) const
{
    return { .message = fmt::format("尚未安装{}适配器。", label(provider)), .available = false };
}

void RefinementPipeline::set_chatgpt_browser_debug(bool)
{
}

void RefinementPipeline::shutdown_all()
{
}

}

/*
 * Asks the pipeline whether the refiner selected in the settings is available and writes the
 * answer into the Host. The provider is copied out under a first lock, and a second lock stores
 * the answer.
 */
#include "desktop/state/refiner_availability.h"

#include "desktop/records/overlay_action.h"
#include "desktop/records/result.h"
#include "desktop/refinement/refinement_pipeline.h"
#include "desktop/state/app_state.h"
#include "desktop/state/host.h"

namespace desktop {

void show_refiner_availability(Host& host, TextRefinerProvider provider, RefinerAvailability availability)
{
    host.text_refiner_available = availability.available;
    host.text_refiner_message = std::move(availability.message);
    host.overlay_action_attached = false;
    if (provider == TextRefinerProvider::ChatGptWeb) {
        // Reads the Host's copy, since the message was moved out of `availability` above.
        host.offer_overlay_action(overlay_action_for_chatgpt_message(host.text_refiner_message));
        // With no action set after the offer, the progress flag keeps its value.
        if (host.overlay_action)
            host.show_refinement_progress_in_overlay = false;
    } else {
        host.overlay_action = std::nullopt;
    }
}

Result<void> refresh_refiner_availability(core::Guarded<Host> const& shared, RefinementPipeline const& pipeline)
{
    // Declared outside the block so that it outlives the first guard, whose end releases the Host
    // before the pipeline is asked.
    TextRefinerProvider provider;
    {
        auto host = shared.lock();
        if (!host)
            return std::unexpected(kRefinerSettingsUnreadableText);
        provider = (*host)->settings.textRefinerProvider;
    }
    auto availability = pipeline.availability(provider);
    auto host = shared.lock();
    if (!host)
        return std::unexpected(kRefinerStatusUpdateFailedText);
    show_refiner_availability(**host, provider, std::move(availability));
    return {};
}

Result<void> refresh_refiner_availability(AppState& state)
{
    return refresh_refiner_availability(state.host, state.refinement_pipeline);
}

}

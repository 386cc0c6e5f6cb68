/*
 * Ends the given generation's phase first, then withdraws the whole cancel offer, or only Escape
 * without a Host.
 */
#include "desktop/dictation/dictation_end.h"

#include "desktop/shortcuts/escape_shortcut.h"

namespace desktop {

void end_dictation(platform::Shell& app, DictationPhaseCell& phase, DictationGeneration generation, Host* host)
{
    phase.end(generation);
    if (host != nullptr)
        withdraw_cancel_offer(app, *host);
    else
        disable_escape_cancel_shortcut(app);
}

}

/*
 * Ends a dictation: the phase goes first, then the cancel offer, and a cancelled stop puts its
 * status on the Host before both. The flags live on the Host, so a null one skips them while
 * Escape is still released.
 */
#include "desktop/completion/dictation_end.h"

#include "desktop/completion/cancelled_dictation.h"

#include "desktop/shortcuts/escape_shortcut.h"

namespace desktop {

void withdraw_cancel_offer(platform::Shell& app, Host& host)
{
    host.cancel_available = false;
    host.escape_cancel_registered = false;
    disable_escape_cancel_shortcut(app);
}

void end_dictation(platform::Shell& app, DictationPhaseCell& phase, DictationGeneration generation, Host* host)
{
    phase.end(generation);
    if (host != nullptr)
        withdraw_cancel_offer(app, *host);
    else
        disable_escape_cancel_shortcut(app);
}

void end_cancelled_stop(platform::Shell& app, DictationPhaseCell& phase, DictationGeneration generation, Host& host)
{
    apply_cancelled_dictation_status(host);
    end_dictation(app, phase, generation, &host);
}

}

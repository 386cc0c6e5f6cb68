/*
 * Resets the Host's dictation fields in one pass, so that no level, progress or cancel offer of
 * the discarded session stays on show.
 */
#include "desktop/completion/cancelled_dictation.h"

namespace desktop {

void apply_cancelled_dictation_status(Host& host)
{
    // Forced, so the reset cannot be refused whichever state the cancel finds.
    host.force_session_state_unchecked(core::SessionState::Idle);
    host.recording_started.reset();
    host.recording_level.reset();
    host.live_status.reset();
    host.capture_mode.reset();
    host.insertion.reset();
    host.refinement_progress.reset();
    host.show_refinement_progress_in_overlay = false;
    host.cancel_available = false;
    host.escape_cancel_registered = false;
    host.microphone_ready = true;
    host.microphone_message = kMicrophoneIdleText;
    host.message = kDictationCancelledText;
}

}

// The end of a dictation, written once for the stop's ending and the
// cancel thread: the phase back to none and the cancel offer withdrawn
// (`withdraw_cancel_offer`, shortcuts/escape_shortcut.h, which the
// completion's commit uses on its own, after which the dictation can no
// longer be cancelled).
//
// Called by the thread that holds the Host lock (the cancel thread also
// when that lock is poisoned, with no Host); emits nothing.
#pragma once

#include "desktop/state/dictation_phase.h"
#include "desktop/state/host.h"

namespace platform {
class Shell;
}

namespace desktop {

// The dictation's phase back to none, then the cancel offer withdrawn;
// without a Host (or when its flags were cleared already) only Escape is
// unregistered.
void end_dictation(platform::Shell& app, DictationPhaseCell& phase, DictationGeneration generation, Host* host);

}

// The end of a dictation, written once for its three endings: the stop's
// tail, the cancel thread, and the completion's commit (after which the
// dictation can no longer be cancelled).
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

// The cancel offer withdrawn: the window's cancel button and the Escape
// flag off, and Escape unregistered.
void withdraw_cancel_offer(platform::Shell& app, Host& host);

// The dictation's phase back to none, then the cancel offer withdrawn;
// without a Host (or when its flags were cleared already) only Escape is
// unregistered.
void end_dictation(platform::Shell& app, DictationPhaseCell& phase, DictationGeneration generation, Host* host);

// A stop that found its dictation cancelled: the cancelled status
// (cancelled_dictation.h), then the dictation's end.
void end_cancelled_stop(platform::Shell& app, DictationPhaseCell& phase, DictationGeneration generation, Host& host);

}

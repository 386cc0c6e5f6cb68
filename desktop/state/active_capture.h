// ActiveCapture: the capture of the running dictation, kept in
// `AppState::active_capture` from a successful start until a stop or a
// cancel takes it out.
//
// It owns its parts: the recording session (present in every capture the
// start stores), the live-recognition task when one started, the
// application to paste into, whether a shortcut started the dictation
// (only such a dictation pastes, whatever stops it) and the dictation's
// generation (state/dictation_phase.h). Whoever takes it out either
// finishes it or discards it with `cancel`. Owned by one thread at a time.
#pragma once

#include "desktop/audio/recording_session.h"
#include "desktop/insertion/insertion_target.h"
#include "desktop/live_asr/live_asr_task.h"
#include "desktop/state/dictation_phase.h"

#include <optional>

namespace desktop {

struct ActiveCapture {
    std::optional<RecordingSession> session;
    std::optional<LiveAsrTask> live;
    InsertionTarget insertion_target;
    bool started_by_shortcut { false };
    DictationGeneration generation { 0 };

    // Stops the microphone first, then tells the live recognition to
    // cancel and waits for it, then drops the recording, whose temporary
    // file goes with it (it was never kept).
    static void cancel(ActiveCapture capture);
};

}

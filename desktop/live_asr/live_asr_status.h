// The three shapes of the live-recognition status and the one way it is
// replaced.
//
// running: copied from the latest worker answer, active; finished: copied
// from the stream_finish answer, not active; failed: texts and engine
// empty, numbers 0, not active, fallbackRequired set and the failure text.
// `set_progress` replaces the whole shared value under its mutex and drops
// the new value when the mutex is poisoned. Any thread.
#pragma once

#include "core/guarded.h"
#include "core/protocol_records.h"
#include "desktop/live_asr/live_asr_record.h"

#include <string>

namespace desktop {

// Shared by the live-recognition thread (its only writer) and the status
// snapshot.
using LiveStatusShared = core::Guarded<LiveAsrStatus>;

LiveAsrStatus running_live_status(core::StreamingTranscriptionInfo const& info);
LiveAsrStatus finished_live_status(core::StreamingTranscriptionInfo const& info);
LiveAsrStatus failed_live_status(std::string error);

void set_progress(LiveStatusShared const& status, LiveAsrStatus value);

}

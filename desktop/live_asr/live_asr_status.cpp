/*
 * Builds the status values that the live-recognition task publishes through set_progress. Running
 * and finished statuses share copied_from and differ only in the active flag; a failed one starts
 * from the defaults and keeps nothing of the earlier texts.
 */
#include "desktop/live_asr/live_asr_status.h"

namespace desktop {

namespace {

LiveAsrStatus copied_from(core::StreamingTranscriptionInfo const& info, bool active)
{
    // A status built from a worker answer clears any earlier error and fallback request, since the
    // whole value is replaced.
    return LiveAsrStatus {
        .active = active,
        .text = info.text,
        .stableText = info.stable_text,
        .chunksProcessed = info.chunks_processed,
        .audioSeconds = info.audio_seconds,
        .latencySeconds = info.latency_seconds,
        .lastLatencySeconds = info.last_latency_seconds,
        .engine = info.engine,
        .fallbackRequired = false,
        .error = std::nullopt,
    };
}

}

LiveAsrStatus running_live_status(core::StreamingTranscriptionInfo const& info)
{
    return copied_from(info, true);
}

LiveAsrStatus finished_live_status(core::StreamingTranscriptionInfo const& info)
{
    return copied_from(info, false);
}

LiveAsrStatus failed_live_status(std::string error)
{
    return LiveAsrStatus { .active = false, .fallbackRequired = true, .error = std::move(error) };
}

void set_progress(LiveStatusShared const& status, LiveAsrStatus value)
{
    if (auto guard = status.lock())
        **guard = std::move(value);
}

}

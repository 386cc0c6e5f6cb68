// complete_transcription: the one step a recognised text ends in, whether it
// came from a dictation, a transcribed audio file or the self test.
//
// It rejects a text without speech (or a spoken dictionary instruction),
// cleans the text, has the chosen refiner refine it, commits the result
// against a concurrent cancel (dictations only), stores the latest result,
// moves the session to completed, copies (and for a shortcut dictation
// pastes) the text, adds the history entry and closes the ChatGPT progress.
// The caller's `CompletionRequest` says which of these apply.
//
// Runs on the caller's thread with the Host lock held by the caller for the
// whole step, the refinement and the paste included; it takes the
// repository lock inside (Host before repository). The refinement's
// progress callback and the status emissions run on this thread under that
// lock. It emits a status on entering rewriting, for each ChatGPT progress
// update, in the cancelled endings and at the end of a ChatGPT refinement;
// the caller emits after a success.
#pragma once

#include "core/protocol_records.h"
#include "desktop/insertion/insertion_target.h"
#include "desktop/records/result.h"
#include "desktop/state/dictation_phase.h"
#include "desktop/state/host.h"

#include <string_view>

namespace platform {
class Shell;
}

namespace desktop {

class AppState;

inline constexpr char const* kNoSpeechText = "未检测到可识别的语音，本次未生成文字，也未进入整理流程。";

struct CompletionRequest {
    std::string_view source;
    InsertionTarget insertion_target;
    bool insert { false };
    bool auto_paste { false };
    bool record_history { false };
    // Clean-up and the chosen refiner; without it the text goes unchanged
    // through the local rules.
    bool refine { false };
    // The dictation protocol: cancel checks, the commit, Escape.
    bool from_dictation { false };
    // The dictation's generation, with `from_dictation`.
    DictationGeneration generation { 0 };
};

Result<void> complete_transcription(platform::Shell& app, AppState& state, Host& host, core::TranscriptionInfo transcription, CompletionRequest const& request);

}

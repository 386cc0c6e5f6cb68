// complete_transcription: the one step a recognised text ends in, whether it
// came from a dictation, a transcribed audio file or the self test.
//
// It rejects a text without speech (or a spoken dictionary instruction),
// cleans the text, has the chosen refiner refine it, commits the result
// against a concurrent cancel (dictations only), stores the latest result,
// moves the session to completed, copies (and for a shortcut dictation
// pastes) the text, adds the history entry and closes the ChatGPT progress.
// The caller's `CompletionRequest` says which of these apply; the answer,
// a `Completion`, says how it ended and what was delivered.
//
// Runs on the caller's thread inside the caller's `HostScope`, which holds
// the Host lock for the whole step, the refinement and the paste included;
// it takes the repository lock inside (Host before repository). Every
// change of the Host goes through that scope. The refinement's progress
// callback runs on this thread under that lock. It shows a status on
// entering rewriting, for each ChatGPT progress update, in the cancelled
// endings and at the end of a ChatGPT refinement; the caller shows one
// after a success.
#pragma once

#include "core/protocol_records.h"
#include "desktop/insertion/insertion_record.h"
#include "desktop/insertion/insertion_target.h"
#include "desktop/records/latest_result.h"
#include "desktop/records/overlay_action.h"
#include "desktop/records/result.h"
#include "desktop/state/dictation_phase.h"
#include "desktop/state/flow_views.h"

#include <optional>
#include <string>
#include <string_view>

namespace desktop {

class HostScope;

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

enum class CompletionEnding {
    // A cancel came first: nothing of this text stays.
    Cancelled,
    // Nothing to refine: the previous result stays.
    NoSpeech,
    // The text was refined, kept as the latest result and delivered.
    Delivered,
};

// What one completion ended with. Only a delivered one carries the rest:
// the result (whose text is the one copied, pasted and kept in the
// history), and what the Host shows of it.
struct Completion {
    CompletionEnding ending { CompletionEnding::Delivered };
    LatestResult result;
    // The refiner's sentence the messages begin with.
    std::string sentence;
    // The status line of the refiner the settings choose.
    bool text_refiner_available { false };
    std::string text_refiner_message;
    // The prompt a ChatGPT warning asks for; none otherwise.
    std::optional<OverlayAction> overlay_action;
    // With `insert`: what copying (and pasting) the text answered.
    std::optional<InsertionOutcome> insertion;
    // With `record_history`: why the entry could not be kept.
    std::optional<std::string> history_failure;
    // The status line the delivery ends with.
    std::string message;

    // The text delivered: copied, pasted and kept.
    std::string const& text() const { return result.recognition.finalText; }
};

Result<Completion> complete_transcription(HostScope const& host, CompletionView const& view, core::TranscriptionInfo transcription, CompletionRequest const& request);

}

// The dictation phase: how the dictation steps and the cancel path agree
// about the running dictation without the Host lock.
//
// One atomic word holds the phase (none, active, cancel requested,
// committing) and the generation of the dictation it belongs to: every
// start takes the next generation. Each change is a compare-and-swap from
// a phase of one generation, so a step that finishes late (a stop whose
// capture a cancel already discarded, a cancel thread that waited for the
// Host lock while the next dictation began) finds another generation and
// changes nothing of the later dictation. Loads are acquire, the swaps
// acquire-release. Any thread.
//
// A new generation is begun only under the `active_capture` and Host
// locks (`begin_dictation`), so a holder of the Host lock sees a generation
// that does not change while it holds that lock; the phase within a
// generation is changed without it (the cancel request and the commit).
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

namespace desktop {

enum class DictationPhase : std::uint8_t {
    None = 0,
    Active = 1,
    CancelRequested = 2,
    Committing = 3,
};

// The number of one dictation; 0 belongs to none.
using DictationGeneration = std::uint64_t;

struct DictationPhaseValue {
    DictationGeneration generation { 0 };
    DictationPhase phase { DictationPhase::None };

    bool operator==(DictationPhaseValue const&) const = default;
};

// What a cancel request found.
struct CancelRequest {
    enum class Outcome {
        Accepted, // active -> cancel requested; the generation is the cancelled one
        AlreadyRequested,
        Refused, // none or committing
    };
    Outcome outcome { Outcome::Refused };
    DictationGeneration generation { 0 };
};

class DictationPhaseCell {
public:
    DictationPhaseValue load() const;
    DictationPhase phase() const { return load().phase; }
    // The phase of that dictation: none once another generation began.
    DictationPhase phase_of(DictationGeneration generation) const;
    bool belongs_to(DictationGeneration generation) const { return load().generation == generation; }

    // From none (of any generation) to active of the next generation; none
    // when the phase was not none.
    std::optional<DictationGeneration> begin();

    // From `from` to `to` within the generation; false when the word held
    // anything else.
    bool swap(DictationGeneration generation, DictationPhase from, DictationPhase to);

    // Active -> cancel requested, for whichever dictation is active.
    CancelRequest request_cancel();

    // The generation's phase back to none from whatever it is; false when
    // another generation holds the word.
    bool end(DictationGeneration generation);

private:
    std::atomic<std::uint64_t> m_word { 0 };
};

}

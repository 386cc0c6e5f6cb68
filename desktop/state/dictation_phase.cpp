/*
 * Packs a dictation's generation and phase into one 64-bit word, so a single compare-and-swap
 * checks and changes both together. The generation that `begin` returns is what `swap` and `end`
 * compare against, so both fail once a later `begin` has succeeded. `request_cancel` takes no
 * generation and reports the one it found.
 */
#include "desktop/state/dictation_phase.h"

namespace desktop {

namespace {

constexpr std::uint64_t kPhaseBits = 8;
constexpr std::uint64_t kPhaseMask = (std::uint64_t(1) << kPhaseBits) - 1;

// Generation 3 while active packs to 3 * 256 + 1 = 769, and `unpack` splits that into 3 and 1
// again.
constexpr std::uint64_t pack(DictationGeneration generation, DictationPhase phase)
{
    return (generation << kPhaseBits) | std::uint64_t(phase);
}

constexpr DictationPhaseValue unpack(std::uint64_t word)
{
    return { .generation = word >> kPhaseBits, .phase = DictationPhase(word & kPhaseMask) };
}

}

DictationPhaseValue DictationPhaseCell::load() const
{
    return unpack(m_word.load(std::memory_order_acquire));
}

DictationPhase DictationPhaseCell::phase_of(DictationGeneration generation) const
{
    auto const value = load();
    return value.generation == generation ? value.phase : DictationPhase::None;
}

std::optional<DictationGeneration> DictationPhaseCell::begin()
{
    auto word = m_word.load(std::memory_order_acquire);
    auto const current = unpack(word);
    if (current.phase != DictationPhase::None)
        return std::nullopt;
    // `end` clears only the phase, so the count goes on: generation 3 ends as 768, and the next
    // start stores 4 * 256 + 1 = 1025.
    auto const next = current.generation + 1;
    // The strong form, as there is no retry: a spurious failure would refuse a start that nothing
    // competed with.
    if (!m_word.compare_exchange_strong(word, pack(next, DictationPhase::Active), std::memory_order_acq_rel, std::memory_order_acquire))
        return std::nullopt;
    return next;
}

bool DictationPhaseCell::swap(DictationGeneration generation, DictationPhase from, DictationPhase to)
{
    auto expected = pack(generation, from);
    return m_word.compare_exchange_strong(expected, pack(generation, to), std::memory_order_acq_rel, std::memory_order_acquire);
}

CancelRequest DictationPhaseCell::request_cancel()
{
    auto word = m_word.load(std::memory_order_acquire);
    for (;;) {
        auto const current = unpack(word);
        if (current.phase == DictationPhase::CancelRequested)
            return { .outcome = CancelRequest::Outcome::AlreadyRequested, .generation = current.generation };
        if (current.phase != DictationPhase::Active)
            return { .outcome = CancelRequest::Outcome::Refused, .generation = current.generation };
        // A failed exchange reloads `word`, so the next round judges the new phase: a commit that
        // got in first makes this answer Refused.
        if (m_word.compare_exchange_weak(word, pack(current.generation, DictationPhase::CancelRequested), std::memory_order_acq_rel, std::memory_order_acquire))
            return { .outcome = CancelRequest::Outcome::Accepted, .generation = current.generation };
    }
}

bool DictationPhaseCell::end(DictationGeneration generation)
{
    auto word = m_word.load(std::memory_order_acquire);
    for (;;) {
        auto const current = unpack(word);
        if (current.generation != generation)
            return false;
        // Ending the same generation twice answers true both times.
        if (current.phase == DictationPhase::None)
            return true;
        if (m_word.compare_exchange_weak(word, pack(generation, DictationPhase::None), std::memory_order_acq_rel, std::memory_order_acquire))
            return true;
    }
}

}

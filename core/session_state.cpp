/*
 * Stores the allowed moves as one bit mask per current state, so a check is one lookup and one
 * shift. Enumerator values serve as both row index and bit position; a change to `SessionState`
 * must be matched in the table.
 */
#include "core/session_state.h"

#include <fmt/format.h>

#include <initializer_list>

namespace core {

namespace {

using S = SessionState;

// Bit n stands for the state of value n: WorkerReady and Failed give 4 + 512 = 516.
constexpr std::uint16_t targets(std::initializer_list<SessionState> states)
{
    std::uint16_t mask = 0;
    for (SessionState state : states)
        mask |= static_cast<std::uint16_t>(1u << static_cast<unsigned>(state));
    return mask;
}

// Row per current state, in enumeration order. Completed leaves only
// towards new work; idle is reached only from failed; no state may move to
// itself.
constexpr std::array<std::uint16_t, 10> ALLOWED_TARGETS {
    targets({ S::StartingWorker }),
    targets({ S::WorkerReady, S::Failed }),
    targets({ S::LoadingModel, S::Recording, S::Transcribing, S::Failed }),
    targets({ S::Ready, S::Failed }),
    targets({ S::LoadingModel, S::Recording, S::Transcribing, S::Completed, S::Failed }),
    targets({ S::LoadingModel, S::Transcribing, S::Failed }),
    targets({ S::Rewriting, S::Completed, S::Failed }),
    targets({ S::Completed, S::Failed }),
    targets({ S::StartingWorker, S::LoadingModel, S::Recording, S::Transcribing }),
    targets({ S::Idle, S::StartingWorker }),
};

}

std::string TransitionError::text() const
{
    return fmt::format("invalid session transition: {} -> {}", json::label(from), json::label(to));
}

bool SessionStateMachine::is_allowed(SessionState from, SessionState to)
{
    // For Idle to Recording, row 0 holds 2; shifted right by 5 it gives 0, a refusal.
    return (ALLOWED_TARGETS.at(static_cast<std::size_t>(from)) >> static_cast<unsigned>(to)) & 1u;
}

std::expected<void, TransitionError> SessionStateMachine::transition(SessionState to)
{
    // Repeating the current state fails too, as no row contains its own bit.
    if (!is_allowed(m_state, to))
        return std::unexpected(TransitionError { .from = m_state, .to = to });
    m_state = to;
    return {};
}

}

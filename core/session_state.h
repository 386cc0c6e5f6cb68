// The dictation session's state and the machine that moves it.
//
// `SessionStateMachine` allows only the moves of one fixed table and answers
// any other with a `TransitionError`, leaving the state as it was. It holds
// no lock of its own: its owner (the `Host`) keeps it behind the `Host`
// lock, so one thread at a time uses it. The state's names are its
// Variants table.
#pragma once

#include "core/json_variants.h"

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace core {

enum class SessionState : std::uint8_t {
    Idle = 0,
    StartingWorker = 1,
    WorkerReady = 2,
    LoadingModel = 3,
    Ready = 4,
    Recording = 5,
    Transcribing = 6,
    Rewriting = 7,
    Completed = 8,
    Failed = 9,
};

inline constexpr std::array<SessionState, 10> ALL_SESSION_STATES {
    SessionState::Idle,
    SessionState::StartingWorker,
    SessionState::WorkerReady,
    SessionState::LoadingModel,
    SessionState::Ready,
    SessionState::Recording,
    SessionState::Transcribing,
    SessionState::Rewriting,
    SessionState::Completed,
    SessionState::Failed,
};

}

// The wire names are how the state is written wherever it is serialised
// (it is never read back); the labels appear only in the TransitionError
// text.
template<>
struct core::json::Variants<core::SessionState> {
    static constexpr std::array<std::string_view, 10> names {
        "idle", "startingWorker", "workerReady", "loadingModel", "ready", "recording", "transcribing", "rewriting", "completed", "failed",
    };
    static constexpr std::array<std::string_view, 10> labels {
        "Idle", "StartingWorker", "WorkerReady", "LoadingModel", "Ready", "Recording", "Transcribing", "Rewriting", "Completed", "Failed",
    };
};

namespace core {

struct TransitionError {
    SessionState from;
    SessionState to;

    // "invalid session transition: Idle -> Recording"
    std::string text() const;

    bool operator==(TransitionError const&) const = default;
};

class SessionStateMachine {
public:
    SessionStateMachine() = default;

    SessionState state() const { return m_state; }

    // Moves to `to` when the table allows it; otherwise changes nothing.
    [[nodiscard]] std::expected<void, TransitionError> transition(SessionState to);

    // Sets the state without consulting the table. Exactly two callers use
    // it, both returning to idle from a state the table would not let go
    // there: preparing the worker turns completed or failed into idle, and
    // a cancelled dictation returns to idle. Everything else goes through
    // `transition`.
    void force_state_unchecked(SessionState state) { m_state = state; }

    static bool is_allowed(SessionState from, SessionState to);

private:
    SessionState m_state { SessionState::Idle };
};

}

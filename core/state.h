// The dictation session's state and the machine that moves it.
//
// `SessionStateMachine` allows only the moves of one fixed table and answers
// any other with a `TransitionError`, leaving the state as it was. It holds
// no lock of its own: its owner (the `Host`) keeps it behind the `Host`
// lock, so one thread at a time uses it. The name lookups are pure and may
// run on any thread.
#pragma once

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

// "idle", "startingWorker", ...: the form written wherever the state is
// serialised (it is never read back).
std::string_view json_name(SessionState state);

// "Idle", "StartingWorker", ...: used only inside the TransitionError text.
std::string_view display_name(SessionState state);

// nlohmann::json and nlohmann::ordered_json find this by argument-dependent
// lookup: the state becomes its JSON name as a JSON string.
template<typename BasicJson>
void to_json(BasicJson& json, SessionState state)
{
    json = json_name(state);
}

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

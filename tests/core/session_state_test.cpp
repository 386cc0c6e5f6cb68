/*
 * Checks the session states and the machine that moves between them. One table fixes each state's
 * byte, JSON name and display name; a second table of permitted moves, keyed by JSON name, is
 * compared with the machine for each pair of states. The machine is put into a starting state
 * through its unchecked setter and then asked to move, so a row can be tested without walking a
 * legal path to it. The remaining tests look at refusal messages, one long legal path on a single
 * machine, and the setter's freedom from the table.
 */
#include "core/session_state.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using core::SessionState;
using core::SessionStateMachine;

// The allowed moves written out by JSON name, independently of the
// machine's own table.
std::map<std::string, std::set<std::string>> const ALLOWED {
    { "idle", { "startingWorker" } },
    { "startingWorker", { "workerReady", "failed" } },
    { "workerReady", { "loadingModel", "recording", "transcribing", "failed" } },
    { "loadingModel", { "ready", "failed" } },
    { "ready", { "loadingModel", "recording", "transcribing", "completed", "failed" } },
    { "recording", { "loadingModel", "transcribing", "failed" } },
    { "transcribing", { "rewriting", "completed", "failed" } },
    { "rewriting", { "completed", "failed" } },
    { "completed", { "startingWorker", "loadingModel", "recording", "transcribing" } },
    { "failed", { "idle", "startingWorker" } },
};

// A default machine starts idle, and the setter then places it in the wanted state without
// consulting the table. Going through transition() instead would make each test depend on the very
// moves it is meant to check.
SessionStateMachine machine_in(SessionState state)
{
    SessionStateMachine machine;
    machine.force_state_unchecked(state);
    return machine;
}

TEST(SessionState, HasItsByteValuesAndNames)
{
    // The numbers and names are spelled out here, so reordering the enum or renaming a state fails
    // the test instead of silently changing stored or transmitted values.
    struct Row {
        SessionState state;
        std::uint8_t value;
        std::string json;
        std::string display;
    };
    Row const rows[] = {
        { SessionState::Idle, 0, "idle", "Idle" },
        { SessionState::StartingWorker, 1, "startingWorker", "StartingWorker" },
        { SessionState::WorkerReady, 2, "workerReady", "WorkerReady" },
        { SessionState::LoadingModel, 3, "loadingModel", "LoadingModel" },
        { SessionState::Ready, 4, "ready", "Ready" },
        { SessionState::Recording, 5, "recording", "Recording" },
        { SessionState::Transcribing, 6, "transcribing", "Transcribing" },
        { SessionState::Rewriting, 7, "rewriting", "Rewriting" },
        { SessionState::Completed, 8, "completed", "Completed" },
        { SessionState::Failed, 9, "failed", "Failed" },
    };
    static_assert(sizeof(SessionState) == 1);
    for (Row const& row : rows) {
        EXPECT_EQ(static_cast<std::uint8_t>(row.state), row.value);
        EXPECT_EQ(core::json::wire_name(row.state), row.json);
        EXPECT_EQ(core::json::label(row.state), row.display);
        EXPECT_EQ(nlohmann::json(row.state).dump(), "\"" + row.json + "\"");
        // ordered_json is a different type from json, so the enum's conversion has to work for
        // both. Here the state is also written as an object member, not just as a bare value.
        nlohmann::ordered_json const status { { "sessionState", row.state } };
        EXPECT_EQ(status.dump(), "{\"sessionState\":\"" + row.json + "\"}");
    }
}

TEST(SessionStateMachine, StartsIdle)
{
    EXPECT_EQ(SessionStateMachine().state(), SessionState::Idle);
}

TEST(SessionStateMachine, FollowsTheWholeTable)
{
    std::vector<std::size_t> allowed_per_row;
    std::size_t allowed_total = 0;
    for (SessionState from : core::ALL_SESSION_STATES) {
        std::size_t allowed_here = 0;
        for (SessionState to : core::ALL_SESSION_STATES) {
            // at() throws for a name that has no row, so a state added to ALL_SESSION_STATES
            // without a row in ALLOWED fails here. A target that the row does not list simply
            // means that the move is refused.
            bool const expected = ALLOWED.at(std::string(core::json::wire_name(from))).contains(std::string(core::json::wire_name(to)));
            // Each pair gets a fresh machine because an accepted move changes the state, and the
            // next target must again be tried from the same start.
            SessionStateMachine machine = machine_in(from);
            auto result = machine.transition(to);
            // This has to be an assertion that stops the test: the refusal branch below reads
            // result.error(), which may be read just when the result holds no value.
            ASSERT_EQ(result.has_value(), expected) << core::json::wire_name(from) << " -> " << core::json::wire_name(to);
            if (expected) {
                EXPECT_EQ(machine.state(), to);
                ++allowed_here;
            } else {
                // A refused move must leave the machine where it was, and the error must carry
                // both ends of the attempted move.
                EXPECT_EQ(machine.state(), from);
                EXPECT_EQ(result.error(), (core::TransitionError { .from = from, .to = to }));
            }
            // The static query must agree with what transition() did, so that callers can ask
            // before they move.
            EXPECT_EQ(SessionStateMachine::is_allowed(from, to), expected);
        }
        allowed_per_row.push_back(allowed_here);
        allowed_total += allowed_here;
    }
    // The counts follow the order of ALL_SESSION_STATES, from idle with 1 move to failed with 2.
    // Together they make 28, so adding or removing a move means changing ALLOWED, this list and
    // the total below.
    EXPECT_EQ(allowed_per_row, (std::vector<std::size_t> { 1, 2, 4, 2, 5, 3, 3, 2, 4, 2 }));
    EXPECT_EQ(allowed_total, 28u);
}

TEST(SessionStateMachine, RefusalsKeepTheStateAndNameBothStates)
{
    struct Case {
        SessionState from;
        SessionState to;
        std::string text;
    };
    Case const cases[] = {
        { SessionState::Idle, SessionState::Recording, "invalid session transition: Idle -> Recording" },
        { SessionState::Transcribing, SessionState::Recording, "invalid session transition: Transcribing -> Recording" },
        { SessionState::Idle, SessionState::Failed, "invalid session transition: Idle -> Failed" },
        { SessionState::Completed, SessionState::Failed, "invalid session transition: Completed -> Failed" },
        { SessionState::Failed, SessionState::Failed, "invalid session transition: Failed -> Failed" },
        { SessionState::StartingWorker, SessionState::LoadingModel, "invalid session transition: StartingWorker -> LoadingModel" },
        { SessionState::WorkerReady, SessionState::Rewriting, "invalid session transition: WorkerReady -> Rewriting" },
    };
    for (Case const& c : cases) {
        SessionStateMachine machine = machine_in(c.from);
        auto result = machine.transition(c.to);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().text(), c.text);
        EXPECT_EQ(machine.state(), c.from);
    }
}

TEST(SessionStateMachine, UsualRoadOfADictation)
{
    // One machine is carried through the whole path, so each step starts where the previous one
    // ended and the order of the list matters. After completed it goes straight back to recording
    // without loading the model again, then fails and recovers to idle.
    SessionStateMachine machine;
    for (SessionState next : { SessionState::StartingWorker, SessionState::WorkerReady, SessionState::LoadingModel,
             SessionState::Ready, SessionState::Recording, SessionState::Transcribing, SessionState::Rewriting,
             SessionState::Completed, SessionState::Recording, SessionState::Failed, SessionState::Idle })
        ASSERT_TRUE(machine.transition(next).has_value()) << core::json::wire_name(next);
}

TEST(SessionStateMachine, DirectSetterLeavesTheTableAside)
{
    // Preparing the worker turns completed or failed into idle, which the
    // table refuses from completed; a cancelled dictation returns to idle.
    for (SessionState from : { SessionState::Completed, SessionState::Failed, SessionState::Recording }) {
        // Of these three starting states, just failed could reach idle through transition(). From
        // completed and recording the table refuses it, so those two show that the setter does not
        // ask.
        SessionStateMachine machine = machine_in(from);
        machine.force_state_unchecked(SessionState::Idle);
        EXPECT_EQ(machine.state(), SessionState::Idle);
    }
}

}

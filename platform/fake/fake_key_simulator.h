// FakeKeySimulator: records synthetic key events instead of sending them,
// for tests of the paste.
//
// `factory()` makes simulators that all write into this recorder, as the
// real factory makes simulators that all reach one display; the recorder
// must outlive them. A test can make the creation fail, or one operation on
// one key fail (that event is then not recorded). Any thread.
#pragma once

#include "platform/key_simulator.h"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class FakeKeySimulator {
public:
    enum class Operation {
        Press,
        Release,
        Click,
    };
    struct Event {
        Operation operation;
        SimulatedKey key;
        bool operator==(Event const&) const = default;
    };

    KeySimulatorFactory factory();

    void fail_creation_for_testing(std::string text);
    void fail_for_testing(Operation operation, SimulatedKey key, std::string text);

    std::vector<Event> events_for_testing() const;
    int created_for_testing() const;

    // Used by the simulators it makes.
    core::ErrorOr<void> record(Operation operation, SimulatedKey key);

private:
    struct Failure {
        Operation operation;
        SimulatedKey key;
        std::string text;
    };

    mutable std::mutex m_mutex;
    std::optional<std::string> m_creation_failure;
    std::vector<Failure> m_failures;
    std::vector<Event> m_events;
    int m_created { 0 };
};

}

/*
 * Hands out simulators that own no state and forward each key operation to one shared recorder.
 * The recorder either answers with a scripted failure or appends the operation to its event list,
 * so the list shows the order across all simulators.
 */
#include "platform/fake/fake_key_simulator.h"

#include <algorithm>

namespace platform {

namespace {

class RecordingSimulator final : public KeySimulator {
public:
    explicit RecordingSimulator(FakeKeySimulator& recorder)
        : m_recorder(recorder)
    {
    }

    core::ErrorOr<void> key_press(SimulatedKey key) override { return m_recorder.record(FakeKeySimulator::Operation::Press, key); }
    core::ErrorOr<void> key_release(SimulatedKey key) override { return m_recorder.record(FakeKeySimulator::Operation::Release, key); }
    core::ErrorOr<void> key_click(SimulatedKey key) override { return m_recorder.record(FakeKeySimulator::Operation::Click, key); }

private:
    FakeKeySimulator& m_recorder;
};

}

KeySimulatorFactory FakeKeySimulator::factory()
{
    // The lambda keeps a bare pointer to the recorder, so the recorder must outlive the factory as
    // well as the simulators.
    return [this]() -> core::ErrorOr<std::unique_ptr<KeySimulator>> {
        std::lock_guard lock(m_mutex);
        // The text is not cleared, so each later creation fails too, and failed ones are not
        // counted in `m_created`.
        if (m_creation_failure)
            return std::unexpected(core::Error::message(*m_creation_failure));
        ++m_created;
        return std::make_unique<RecordingSimulator>(*this);
    };
}

void FakeKeySimulator::fail_creation_for_testing(std::string text)
{
    std::lock_guard lock(m_mutex);
    m_creation_failure = std::move(text);
}

void FakeKeySimulator::fail_for_testing(Operation operation, SimulatedKey key, std::string text)
{
    std::lock_guard lock(m_mutex);
    m_failures.push_back({ operation, key, std::move(text) });
}

core::ErrorOr<void> FakeKeySimulator::record(Operation operation, SimulatedKey key)
{
    std::lock_guard lock(m_mutex);
    // Entries stay after use, so the same operation on the same key keeps failing; of two entries
    // for one pair, the first added supplies the text.
    auto failure = std::ranges::find_if(m_failures, [&](Failure const& entry) { return entry.operation == operation && entry.key == key; });
    if (failure != m_failures.end())
        return std::unexpected(core::Error::message(failure->text));
    m_events.push_back({ operation, key });
    return {};
}

std::vector<FakeKeySimulator::Event> FakeKeySimulator::events_for_testing() const
{
    std::lock_guard lock(m_mutex);
    return m_events;
}

int FakeKeySimulator::created_for_testing() const
{
    std::lock_guard lock(m_mutex);
    return m_created;
}

}

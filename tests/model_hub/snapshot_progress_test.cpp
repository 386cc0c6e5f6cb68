// SnapshotProgress on a test clock: the start total, per-file events held
// to one per interval except a file's first and last, the aggregate count
// and its smoothed rate.
#include "platform/model_hub_progress.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using platform::HubFileState;

// Drives a progress object through fixed sequences of calls and checks the events that come out.
// The fixture gives it two file names, a pointer to the recorder, a 100 ms interval and a clock
// that reads m_now, so time passes only where a test adds to it and nothing sleeps. Events land in
// one list in arrival order, and the two filters pick their kind out of it without changing that
// order.
struct Recorder final : platform::HubProgressHandler {
    void on_progress(platform::HubEvent const& event) override { events.push_back(event); }

    std::vector<platform::HubFileProgress> file_events() const
    {
        std::vector<platform::HubFileProgress> result;
        for (auto const& event : events) {
            // One event can carry several files, so they are flattened here and the tests count
            // file entries, not events.
            if (auto const* files = std::get_if<platform::HubFilesEvent>(&event))
                result.insert(result.end(), files->files.begin(), files->files.end());
        }
        return result;
    }
    std::vector<platform::HubAggregateEvent> aggregates() const
    {
        std::vector<platform::HubAggregateEvent> result;
        for (auto const& event : events) {
            if (auto const* aggregate = std::get_if<platform::HubAggregateEvent>(&event))
                result.push_back(*aggregate);
        }
        return result;
    }

    std::vector<platform::HubEvent> events;
};

class SnapshotProgressTest : public testing::Test {
protected:
    // An hour past the epoch, so a time point left at its default lies well before the first
    // event.
    std::chrono::steady_clock::time_point m_now { std::chrono::steady_clock::time_point {} + 1h };
    Recorder m_recorder;
    // Members are built in the order they are declared: the clock and the recorder have to exist
    // before this object, which keeps a pointer to one and reads the other through `this`.
    platform::SnapshotProgress m_progress { { "a.json", "weights.safetensors" }, &m_recorder, 100ms, [this] { return m_now; } };
};

TEST_F(SnapshotProgressTest, StartsWithTheBytesAlreadyInPlace)
{
    m_progress.already_complete("a.json", 40);
    m_progress.send_start();
    ASSERT_EQ(m_recorder.events.size(), 1u);
    EXPECT_EQ(std::get<platform::HubStartEvent>(m_recorder.events[0]).total_bytes, 40u);
}

TEST_F(SnapshotProgressTest, HoldsFileEventsToOnePerIntervalButKeepsFirstAndLast)
{
    m_progress.send_start();
    m_progress.started("weights.safetensors", 0, 1000);
    m_now += 10ms;
    // Only 10 ms after the Started event, less than the 100 ms interval.
    m_progress.advanced("weights.safetensors", 100); // held back
    m_now += 100ms;
    // Now 110 ms after the Started event, so the interval is over.
    m_progress.advanced("weights.safetensors", 500); // sent
    m_now += 1ms;
    m_progress.completed("weights.safetensors", 1000); // always sent

    auto files = m_recorder.file_events();
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0], (platform::HubFileProgress { "weights.safetensors", 0, 1000, HubFileState::Started }));
    EXPECT_EQ(files[1], (platform::HubFileProgress { "weights.safetensors", 500, 1000, HubFileState::InProgress }));
    EXPECT_EQ(files[2], (platform::HubFileProgress { "weights.safetensors", 1000, 1000, HubFileState::Complete }));
}

TEST_F(SnapshotProgressTest, AggregatesSumTheFilesWithASmoothedRate)
{
    m_progress.already_complete("a.json", 100);
    m_progress.send_start();
    m_progress.started("weights.safetensors", 0, 0); // length not announced
    m_now += 1s;
    m_progress.advanced("weights.safetensors", 1000);
    m_now += 1s;
    m_progress.advanced("weights.safetensors", 3000);

    auto aggregates = m_recorder.aggregates();
    ASSERT_EQ(aggregates.size(), 2u) << "the aggregate right at the start is held back";
    EXPECT_EQ(aggregates[0].done, 1100u);
    EXPECT_EQ(aggregates[0].total, 1100u) << "an unannounced length counts what arrived";
    ASSERT_TRUE(aggregates[0].bytes_per_second.has_value());
    // The 100 bytes already in place count in done but not in the speed: (1100 - 100) bytes in 1
    // s.
    EXPECT_DOUBLE_EQ(*aggregates[0].bytes_per_second, 1000.0);
    // The second step brings 2000 bytes in 1 s, and the new sample weighs 0.3 against 0.7 for the
    // old rate: 600 + 700 = 1300.
    EXPECT_DOUBLE_EQ(*aggregates[1].bytes_per_second, 0.3 * 2000.0 + 0.7 * 1000.0);
}

TEST_F(SnapshotProgressTest, NamesOutsideTheListAreIgnored)
{
    m_progress.started("other.bin", 0, 10);
    EXPECT_TRUE(m_recorder.events.empty());
}

}

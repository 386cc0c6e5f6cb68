/*
 * Checks the parts that ids are made of and the id itself. The counter has to give distinct values
 * from 1 up to concurrent callers, times are cut to whole milliseconds and stop at 0, and a record
 * id joins a word, the time and one counter value.
 */
#include "desktop/repository/write_id.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono;

TEST(WriteId, CounterHandsOutDistinctValuesAcrossThreads)
{
    constexpr int kThreads = 8;
    constexpr int kPerThread = 2000;
    std::vector<std::vector<std::uint64_t>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Each thread fills a vector of its own, so only the counter is shared; t is copied
        // because the loop goes on changing it.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i)
                seen[t].push_back(desktop::next_write_id());
        });
    }
    for (auto& thread : threads)
        thread.join();
    // A set drops repeats, so 16000 values remain only if none was handed out twice.
    std::set<std::uint64_t> all;
    for (auto const& values : seen)
        all.insert(values.begin(), values.end());
    EXPECT_EQ(all.size(), std::size_t(kThreads * kPerThread));
    EXPECT_GE(*all.begin(), 1u);
}

TEST(WriteId, MillisecondsSinceTheEpoch)
{
    system_clock::time_point epoch {};
    EXPECT_EQ(desktop::millis_since_epoch(epoch), 0u);
    EXPECT_EQ(desktop::millis_since_epoch(epoch + nanoseconds(1'999'999)), 1u);
    EXPECT_EQ(desktop::millis_since_epoch(epoch + seconds(1'700'000'000) + nanoseconds(123'456'789)), 1'700'000'000'123u);
    // A clock set before 1970 reads as 0.
    EXPECT_EQ(desktop::millis_since_epoch(epoch - seconds(5)), 0u);
    EXPECT_EQ(desktop::millis_since_epoch(epoch - nanoseconds(1)), 0u);
}

TEST(WriteId, RecordIdIsWordMillisAndCounter)
{
    std::uint64_t before = desktop::now_millis();
    std::string id = desktop::make_record_id("dict");
    std::uint64_t after = desktop::now_millis();
    // Drawn straight after the id: another draw in between would break the check that the two
    // counters are neighbours.
    std::uint64_t next = desktop::next_write_id();

    unsigned long long millis = 0, counter = 0;
    ASSERT_EQ(std::sscanf(id.c_str(), "dict-%llu-%llu", &millis, &counter), 2) << id;
    // Built again from its numbers, because sscanf accepts leading zeros and ignores trailing
    // text.
    EXPECT_EQ(id, "dict-" + std::to_string(millis) + "-" + std::to_string(counter));
    EXPECT_GE(millis, before);
    EXPECT_LE(millis, after);
    EXPECT_EQ(counter + 1, next);
}

}

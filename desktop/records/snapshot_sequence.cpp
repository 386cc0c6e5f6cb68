/*
 * Hands out increasing marks from one process-wide atomic counter and writes them into records.
 */
#include "desktop/records/snapshot_sequence.h"

#include <atomic>

#include <nlohmann/json.hpp>

namespace desktop {

SnapshotSequence next_snapshot_sequence()
{
    // fetch_add returns the old value, so adding 1 makes the first mark 1 and keeps 0 for
    // unstamped.
    static std::atomic<std::uint64_t> counter { 0 };
    return { counter.fetch_add(1, std::memory_order_relaxed) + 1 };
}

void append_sequence(nlohmann::ordered_json& json, SnapshotSequence sequence)
{
    if (sequence.value != 0)
        json[kSequenceKey] = sequence.value;
}

}

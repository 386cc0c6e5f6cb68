/*
 * Supplies process-unique numbers, wall-clock milliseconds and record ids made of a word and both.
 * Two ids made within one millisecond still differ in their counter.
 */
#include "desktop/repository/write_id.h"

#include <fmt/format.h>

namespace desktop {

std::atomic<std::uint64_t> NEXT_WRITE_ID { 1 };

std::uint64_t next_write_id()
{
    // Only distinctness matters, never ordering with other memory.
    return NEXT_WRITE_ID.fetch_add(1, std::memory_order_relaxed);
}

std::uint64_t millis_since_epoch(std::chrono::system_clock::time_point time)
{
    auto since = time.time_since_epoch();
    // Tested before the conversion, because a negative count cast to unsigned would become an
    // enormous time.
    if (since.count() < 0)
        return 0;
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

std::uint64_t now_millis()
{
    return millis_since_epoch(std::chrono::system_clock::now());
}

std::string make_record_id(std::string_view word)
{
    std::uint64_t millis = now_millis();
    return fmt::format("{}-{}-{}", word, millis, next_write_id());
}

}

// The process-wide write counter and the millisecond wall clock that name
// the data file's temporary files and the dictionary and history ids.
//
// `NEXT_WRITE_ID` starts at 1 with the process and is never stored;
// `next_write_id` hands out its value and advances it in one atomic step,
// so no two callers on any threads ever get the same value. `now_millis`
// reads the wall clock afresh on every call. Any thread may call both.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace desktop {

extern std::atomic<std::uint64_t> NEXT_WRITE_ID;

std::uint64_t next_write_id();

// Whole milliseconds since the Unix epoch; 0 for a clock set before it.
std::uint64_t now_millis();
std::uint64_t millis_since_epoch(std::chrono::system_clock::time_point time);

// "{word}-{now_millis}-{next_write_id}", the form of every record id.
std::string make_record_id(std::string_view word);

}

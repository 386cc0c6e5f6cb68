#include "desktop/audio/recording_path.h"

#include "core/sys.h"

#include <chrono>
#include <fmt/core.h>

namespace desktop {

std::uint64_t nanoseconds_since_epoch()
{
    auto const since = std::chrono::system_clock::now().time_since_epoch();
    auto const count = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
    return count > 0 ? std::uint64_t(count) : 0;
}

std::optional<std::filesystem::path> reserve_recording_path(std::filesystem::path const& directory, std::uint64_t nanoseconds)
{
    auto const pid = core::sys::getpid();
    for (int attempt = 0; attempt < kRecordingNameTries; ++attempt) {
        auto const number = NEXT_RECORDING_ID.fetch_add(1, std::memory_order_relaxed);
        auto path = directory / fmt::format("zorvane-recording-{}-{}-{}.wav", pid, nanoseconds, number);
        if (!core::sys::lstat(path.string()))
            return path;
    }
    return std::nullopt;
}

}

/*
 * Builds recording file names and reads the writer's pid back out of them. Both directions must
 * agree on the prefix, the suffix and the order of the fields, because the removal of stale
 * recordings uses `recording_writer_pid` to recognise files.
 */
#include "desktop/audio/recording_path.h"

#include "core/sys.h"

#include <chrono>
#include <fmt/core.h>
#include <limits>

namespace desktop {

namespace {

constexpr std::string_view kRecordingPrefix = "zorvane-recording-";
constexpr std::string_view kRecordingSuffix = ".wav";

}

std::uint64_t nanoseconds_since_epoch()
{
    auto const since = std::chrono::system_clock::now().time_since_epoch();
    auto const count = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
    // A negative count cast to unsigned would become a huge number.
    return count > 0 ? std::uint64_t(count) : 0;
}

std::optional<std::filesystem::path> reserve_recording_path(std::filesystem::path const& directory, std::uint64_t nanoseconds)
{
    auto const pid = core::sys::getpid();
    for (int attempt = 0; attempt < kRecordingNameTries; ++attempt) {
        // Relaxed order is enough: only the number's uniqueness matters, and no other data is
        // published through it.
        auto const number = NEXT_RECORDING_ID.fetch_add(1, std::memory_order_relaxed);
        auto path = directory / fmt::format("{}{}-{}-{}{}", kRecordingPrefix, pid, nanoseconds, number, kRecordingSuffix);
        if (!core::sys::lstat(path.string()))
            return path;
    }
    return std::nullopt;
}

std::optional<pid_t> recording_writer_pid(std::string_view name)
{
    if (!name.starts_with(kRecordingPrefix) || !name.ends_with(kRecordingSuffix))
        return std::nullopt;
    // The subtraction cannot wrap: the prefix holds no dot, so it cannot overlap the suffix.
    // "zorvane-recording-412-9000-3.wav" leaves "412-9000-3", with `first` at 3 and `second` at 8.
    auto rest = name.substr(kRecordingPrefix.size(), name.size() - kRecordingPrefix.size() - kRecordingSuffix.size());
    auto const first = rest.find('-');
    if (first == std::string_view::npos)
        return std::nullopt;
    auto const second = rest.find('-', first + 1);
    if (second == std::string_view::npos)
        return std::nullopt;
    constexpr auto kAny = std::numeric_limits<std::uint64_t>::max();
    // The bound is the largest pid_t, so that the cast at the end keeps the value.
    auto const pid = core::decimal_digits_value(rest.substr(0, first), std::uint64_t(std::numeric_limits<pid_t>::max()));
    auto const nanoseconds = core::decimal_digits_value(rest.substr(first + 1, second - first - 1), kAny);
    auto const number = core::decimal_digits_value(rest.substr(second + 1), kAny);
    if (!pid || *pid == 0 || !nanoseconds || !number)
        return std::nullopt;
    return pid_t(*pid);
}

core::StaleFiles remove_stale_recordings(std::filesystem::path const& temp_dir)
{
    // The temporary directory is shared with other users and programs:
    // only our own files, by our own names.
    return core::remove_files_of_ended_processes(temp_dir, recording_writer_pid, core::StaleFileOwner::ThisUser);
}

}

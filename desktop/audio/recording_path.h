// The temporary name of a recording: "zorvane-recording-{pid}-{ns}-{n}.wav"
// in the temporary directory, with the nanoseconds since the UNIX epoch
// read once per recording (0 before the epoch) and n the next value of the
// process-wide counter `NEXT_RECORDING_ID`, which starts at 1 and gives
// concurrent recordings different numbers. Up to eight numbers are tried
// until nothing exists at the name (a dangling symbolic link counts as
// something). Only the name is reserved: the file is created later, and
// exclusively, by the recording. Any thread.
//
// A recording may hold private speech, and its process removes it when
// the dictation ends or the application quits; one whose process was
// killed before that stays in the shared temporary directory. At start,
// `remove_stale_recordings` removes those: regular files of this user
// named as recordings whose process no longer exists (stale_files.h).
#pragma once

#include "core/stale_files.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include <sys/types.h>

namespace desktop {

inline std::atomic<std::uint64_t> NEXT_RECORDING_ID { 1 };

inline constexpr int kRecordingNameTries = 8;

std::uint64_t nanoseconds_since_epoch();

// None when all eight names were taken.
std::optional<std::filesystem::path> reserve_recording_path(std::filesystem::path const& directory, std::uint64_t nanoseconds);

// The recording process's pid of a file named `name`; none for any name
// that is not a recording's.
std::optional<pid_t> recording_writer_pid(std::string_view name);

core::StaleFiles remove_stale_recordings(std::filesystem::path const& temp_dir);

}

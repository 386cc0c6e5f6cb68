// Recordings that killed runs left in the temporary directory, which other
// users and programs share: real files named after real processes that
// have ended or still run, beside entries that are not this program's or
// not this user's.
#include "desktop/audio/recording_path.h"

#include "core/child_process.h"
#include "core/sys.h"
#include "support/file_contents.h"
#include "support/process_watch.h"
#include "support/scratch_directory.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using desktop::recording_writer_pid;
using desktop::remove_stale_recordings;

std::string recording_of(pid_t pid, int number) { return fmt::format("zorvane-recording-{}-1765000000123456789-{}.wav", pid, number); }

TEST(StaleRecordings, OnlyTheRecordingsOwnNamesGiveAWriter)
{
    struct Case {
        std::string name;
        std::optional<pid_t> pid;
    };
    for (auto const& c : std::initializer_list<Case> {
             { "zorvane-recording-812-1765000000123456789-3.wav", 812 },
             { "zorvane-recording-1-0-1.wav", 1 },
             { "zorvane-recording-812-18446744073709551615-18446744073709551615.wav", 812 },
             { "zorvane-recording-812-17650-3.wav.part", std::nullopt },
             { "zorvane-recording-812-17650-3", std::nullopt },
             { "zorvane-recording-812-17650.wav", std::nullopt },
             { "zorvane-recording-812-17650-.wav", std::nullopt },
             { "zorvane-recording--17650-3.wav", std::nullopt },
             { "zorvane-recording-0-17650-3.wav", std::nullopt },
             { "zorvane-recording-+812-17650-3.wav", std::nullopt },
             { "zorvane-recording-812-17650-3-4.wav", std::nullopt },
             { "zorvane-recording-99999999999-17650-3.wav", std::nullopt },
             { "zorvane-recording-x-17650-3.wav", std::nullopt },
             { "zorvane-recording-.wav", std::nullopt },
             { "zorvane-self-test.wav", std::nullopt },
             { "my-zorvane-recording-812-17650-3.wav", std::nullopt },
         }) {
        EXPECT_EQ(recording_writer_pid(c.name), c.pid) << c.name;
    }
}

TEST(StaleRecordings, AnEndedRecordersFilesGoAndEverythingElseStays)
{
    test_support::ScratchDirectory scratch;
    auto const temp = scratch.path() / "tmp";
    auto const elsewhere = scratch.path() / "elsewhere";
    fs::create_directories(temp);
    fs::create_directories(elsewhere);

    auto recorder = core::ChildProcess::spawn({ .program = "/bin/sleep", .arguments = { "60" }, .stdin_mode = core::Stdio::Discarded, .stdout_mode = core::Stdio::Discarded });
    ASSERT_TRUE(recorder) << recorder.error().text();
    pid_t const ended = test_support::ended_process_pid();
    pid_t const ended_too = test_support::ended_process_pid();
    ASSERT_TRUE(ended > 0 && ended_too > 0);

    for (auto const& name : { recording_of(ended, 1), recording_of(ended, 2), recording_of(ended_too, 1) })
        test_support::write_file(temp / name, "RIFF speech");
    // Kept: a recorder that still runs (this process, another one), names
    // that are not a recording's, a directory and a link at a recording's
    // name (the link's target stays too).
    std::vector<std::string> expected {
        recording_of(core::sys::getpid(), 4),
        recording_of(recorder->pid(), 5),
        "zorvane-self-test.wav",
        fmt::format("zorvane-recording-{}-1-1.wav.part", ended),
        fmt::format("other-{}-1-1.wav", ended),
    };
    for (auto const& name : expected)
        test_support::write_file(temp / name, "keep me");
    fs::create_directory(temp / recording_of(ended, 6));
    expected.push_back(recording_of(ended, 6));
    test_support::write_file(elsewhere / "speech.wav", "someone's file");
    fs::create_symlink(elsewhere / "speech.wav", temp / recording_of(ended, 7));
    expected.push_back(recording_of(ended, 7));
    // Another user's recording in the shared directory is theirs to remove.
    if (::geteuid() == 0) {
        test_support::write_file(temp / recording_of(ended, 8), "another user's speech");
        fs::path const theirs = temp / recording_of(ended, 8);
        ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
        expected.push_back(recording_of(ended, 8));
    }

    auto const result = remove_stale_recordings(temp);
    EXPECT_EQ(result.removed, 3u);
    EXPECT_EQ(result.kept, 2u);
    std::ranges::sort(expected);
    EXPECT_EQ(test_support::names_in(temp), expected);
    EXPECT_EQ(test_support::read_file(elsewhere / "speech.wav"), std::optional<std::string>("someone's file"));
    EXPECT_EQ(test_support::read_file(temp / recording_of(recorder->pid(), 5)), std::optional<std::string>("keep me"));

    // Once that recorder has ended, its file goes too.
    ASSERT_TRUE(recorder->kill_and_wait());
    EXPECT_EQ(remove_stale_recordings(temp).removed, 1u);
    EXPECT_FALSE(fs::exists(temp / recording_of(recorder->pid(), 5)));
}

TEST(StaleRecordings, AMissingTemporaryDirectoryRemovesNothing)
{
    test_support::ScratchDirectory scratch;
    auto const result = remove_stale_recordings(scratch.path() / "absent");
    EXPECT_EQ(result.removed, 0u);
    EXPECT_EQ(result.kept, 0u);
}

// What a recording really is named is what the removal looks for.
TEST(StaleRecordings, AReservedNameIsOneOfThisProcesss)
{
    test_support::ScratchDirectory scratch;
    auto const reserved = desktop::reserve_recording_path(scratch.path(), desktop::nanoseconds_since_epoch());
    ASSERT_TRUE(reserved);
    EXPECT_EQ(recording_writer_pid(reserved->filename().string()), core::sys::getpid()) << *reserved;
}

}

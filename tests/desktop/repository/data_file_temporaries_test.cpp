// The leftovers of crashed commits: real files beside a data file, named
// after real processes that have ended or still run.
#include "desktop/repository/data_file_temporaries.h"

#include "core/child_process.h"
#include "core/sys.h"
#include "desktop/repository/json_repository.h"
#include "desktop/repository/repository_test_support.h"
#include "support/process_watch.h"
#include "support/scratch_directory.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

namespace {

using desktop::remove_stale_temporaries;
using desktop::temporary_writer_pid;
using test_support::names_in;
using test_support::write_file;

// The temporaries a commit leaves beside the data file start with this name, so the tests build
// and match names from it.
constexpr char const* kData = "zorvane-data.json";

// Spells the name out by hand, so the directory test does not depend on the code under test. Pid
// 812 with write number 7 gives "zorvane-data.json.tmp-812-7".
std::string temporary_of(pid_t pid, int write_id) { return fmt::format("{}.tmp-{}-{}", kData, pid, write_id); }

// A name counts only when the data file's own name, ".tmp-", a positive pid, a dash and a number
// make up the whole of it. Anything else must answer nullopt, because a pid is what lets the
// cleanup judge a file.
TEST(DataFileTemporaries, OnlyTheCommitsOwnNamesAreTemporaries)
{
    struct Case {
        std::string name;
        std::optional<pid_t> pid;
    };
    // The accepted rows include the largest unsigned 64-bit write number. Among the refused ones,
    // 99999999999 does not fit a 32-bit pid, 0 names no single process, and "+812" has a sign that
    // a lenient number parser would take.
    for (auto const& c : std::initializer_list<Case> {
             { "zorvane-data.json.tmp-812-7", 812 },
             { "zorvane-data.json.tmp-1-0", 1 },
             { "zorvane-data.json.tmp-812-18446744073709551615", 812 },
             { "zorvane-data.json", std::nullopt },
             { "zorvane-data.json.tmp-", std::nullopt },
             { "zorvane-data.json.tmp-812", std::nullopt },
             { "zorvane-data.json.tmp-812-", std::nullopt },
             { "zorvane-data.json.tmp--7", std::nullopt },
             { "zorvane-data.json.tmp-0-7", std::nullopt },
             { "zorvane-data.json.tmp-+812-7", std::nullopt },
             { "zorvane-data.json.tmp-812-7.bak", std::nullopt },
             { "zorvane-data.json.tmp-812-7-1", std::nullopt },
             { "zorvane-data.json.tmp-99999999999-7", std::nullopt },
             { "zorvane-data.json.tmp-x-7", std::nullopt },
             { "other.json.tmp-812-7", std::nullopt },
             { "zorvane-data.jsonx.tmp-812-7", std::nullopt },
         }) {
        EXPECT_EQ(temporary_writer_pid(kData, c.name), c.pid) << c.name;
    }
    // Building and parsing must agree: this path ends in the very name the first row reads back as
    // 812.
    EXPECT_EQ(desktop::data_file_temporary_path("/d/zorvane-data.json", 812, 7), "/d/zorvane-data.json.tmp-812-7");
}

TEST(DataFileTemporaries, WhatAnEndedWriterLeftGoesAndWhatALiveOneWritesStays)
{
    test_support::ScratchDirectory scratch;
    auto const dir = scratch.path() / "data";
    std::filesystem::create_directories(dir);

    // Sleeps far longer than the first cleanup needs, so its pid belongs to a live process while
    // that runs.
    auto sleeper = core::ChildProcess::spawn({ .program = "/bin/sleep", .arguments = { "60" }, .stdin_mode = core::Stdio::Discarded, .stdout_mode = core::Stdio::Discarded });
    ASSERT_TRUE(sleeper) << sleeper.error().text();
    pid_t const ended = test_support::ended_process_pid();
    pid_t const ended_too = test_support::ended_process_pid();
    ASSERT_TRUE(ended > 0 && ended_too > 0);

    write_file(dir / kData, "{}");
    // Two files of one ended writer and one of another. The write numbers differ, so these are
    // three distinct names even if the system gave out the same pid twice.
    for (auto const& name : { temporary_of(ended, 3), temporary_of(ended, 4), temporary_of(ended_too, 1) })
        write_file(dir / name, "half a commit");
    // Kept: a writer that still runs (this process, another one, the first
    // process of the system), a name that is not a commit's, and entries a
    // commit never makes.
    std::vector<std::string> const kept {
        kData,
        temporary_of(core::sys::getpid(), 9),
        temporary_of(sleeper->pid(), 2),
        temporary_of(1, 5),
        fmt::format("{}.tmp-{}-x", kData, ended),
        fmt::format("other.json.tmp-{}-1", ended),
    };
    // The data file is passed over because it already holds "{}", which is compared after the
    // cleanup.
    for (auto const& name : kept) {
        if (name != kData)
            write_file(dir / name, "keep me");
    }
    // Both names carry an ended writer's pid, so only the kind of entry can save them. The link
    // leads to the data file, which must also survive.
    std::filesystem::create_directory(dir / temporary_of(ended, 6));
    std::filesystem::create_symlink(dir / kData, dir / temporary_of(ended, 8));

    auto const result = remove_stale_temporaries(dir);
    // Removed are the three files of ended writers. Kept counts the three whose writers still run:
    // this process, the sleeper and process 1. The foreign names, the directory and the link stay
    // without being counted.
    EXPECT_EQ(result.removed, 3u);
    EXPECT_EQ(result.kept, 3u);
    auto expected = kept;
    expected.push_back(temporary_of(ended, 6));
    expected.push_back(temporary_of(ended, 8));
    std::ranges::sort(expected);
    EXPECT_EQ(names_in(dir), expected);
    EXPECT_EQ(test_support::read_file(dir / kData), std::optional<std::string>("{}")) << "the data file is never touched";
    EXPECT_EQ(test_support::read_file(dir / temporary_of(sleeper->pid(), 2)), std::optional<std::string>("keep me"));

    // Once that writer has ended, its file goes too.
    ASSERT_TRUE(sleeper->kill_and_wait());
    // Only the sleeper's file changed its standing between the two runs, hence exactly one
    // removal.
    EXPECT_EQ(remove_stale_temporaries(dir).removed, 1u);
    EXPECT_FALSE(std::filesystem::exists(dir / temporary_of(sleeper->pid(), 2)));
}

// A directory that does not exist is an ordinary case: the result is zero for both counts.
TEST(DataFileTemporaries, AMissingDirectoryRemovesNothing)
{
    test_support::ScratchDirectory scratch;
    auto const result = remove_stale_temporaries(scratch.path() / "absent");
    EXPECT_EQ(result.removed, 0u);
    EXPECT_EQ(result.kept, 0u);
}

}

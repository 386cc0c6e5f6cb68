// Kills a process that commits to the data repository at random moments,
// several hundred times, and checks after every kill that the data file
// reads back and holds exactly the content of the last confirmed commit or
// of the one after it: never a mix, never an empty or cut file.
#include "crash_generations.h"

#include "core/child_process.h"
#include "core/sys.h"
#include "desktop/repository/data_file_temporaries.h"
#include "desktop/repository/json_repository.h"
#include "support/scratch_directory.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <charconv>
#include <random>
#include <set>
#include <string>
#include <thread>

#include <csignal>
#include <poll.h>

namespace {

using namespace std::chrono;
using desktop::JsonRepository;

// The loop ends at whichever comes first, this count or the time budget.
constexpr int kRuns = 300;
// The whole test stays bounded on a slow or busy machine; it then proves
// less, but still needs this many kills to pass.
constexpr auto kTimeBudget = seconds(60);
constexpr int kMinimumRuns = 60;

// Splits the child's piped output into lines. Bytes after a newline stay in the buffer for the
// next call. A tail without a newline is never returned, so "done 12" cut to "done 1" by the kill
// cannot pass for generation 1.
class Output {
public:
    explicit Output(core::Fd fd)
        : m_fd(std::move(fd))
    {
    }

    // The next whole line, or none at end of output or after `timeout`.
    std::optional<std::string> line(milliseconds timeout)
    {
        // Fixed once per call, so output that arrives in small pieces does not extend the wait.
        auto deadline = steady_clock::now() + timeout;
        for (;;) {
            // The buffer is searched before the deadline check and the poll, because one read may
            // have brought in several lines.
            if (auto end = m_buffer.find('\n'); end != std::string::npos) {
                std::string line = m_buffer.substr(0, end);
                m_buffer.erase(0, end + 1);
                return line;
            }
            auto left = duration_cast<milliseconds>(deadline - steady_clock::now());
            if (left.count() <= 0)
                return std::nullopt;
            pollfd poll_fd { .fd = m_fd.get(), .events = POLLIN, .revents = 0 };
            auto ready = core::sys::poll(std::span(&poll_fd, 1), static_cast<int>(left.count()));
            // Nothing to read yet, or a failed poll: the deadline check at the top of the loop
            // decides when to give up.
            if (!ready || *ready == 0)
                continue;
            std::array<char, 4096> chunk;
            auto count = core::sys::read(m_fd.get(), chunk);
            if (!count || *count == 0)
                return std::nullopt;
            m_buffer.append(chunk.data(), *count);
        }
    }

private:
    core::Fd m_fd;
    std::string m_buffer;
};

// Accepts only "done " followed by a number up to the end of the line: "done 12" gives 12, while
// "done " and "done 12x" give nothing.
std::optional<std::uint64_t> done_generation(std::string_view line)
{
    if (!line.starts_with("done "))
        return std::nullopt;
    std::uint64_t generation = 0;
    auto [end, error] = std::from_chars(line.data() + 5, line.data() + line.size(), generation);
    if (error != std::errc {} || end != line.data() + line.size())
        return std::nullopt;
    return generation;
}

// Each run starts a writer on the same directory, kills it after a random delay, reads the lines
// it got out and compares the reopened file with them. The content found then becomes the base of
// the next run.
TEST(RepositoryCrash, EveryKillLeavesTheOldOrTheNewContent)
{
    test_support::ScratchDirectory scratch;
    ASSERT_FALSE(scratch.path().empty());
    auto const directory = scratch.path() / "data";
    {
        // The inner block destroys this repository before the first writer opens the directory.
        auto repository = JsonRepository::open(directory);
        ASSERT_TRUE(repository) << repository.error().text();
        ASSERT_TRUE(repository->commit(crash_test::seed_content()));
    }
    std::string const data_file_name = "zorvane-data.json";

    // Recorded with the test result so that the same series of delays can be drawn again; where a
    // kill lands still depends on the machine's timing.
    auto const seed = static_cast<std::uint64_t>(system_clock::now().time_since_epoch().count());
    std::mt19937_64 random(seed);
    std::uniform_int_distribution<int> delay_us(0, 40'000);
    RecordProperty("random_seed", std::to_string(seed));

    std::uint64_t confirmed = 0;
    std::set<std::string> killed_pids;
    int runs = 0;
    int kept_unconfirmed = 0;
    int left_temporary = 0;
    auto const started = steady_clock::now();
    while (runs < kRuns && steady_clock::now() - started < kTimeBudget) {
        auto child = core::ChildProcess::spawn({
            .program = CRASH_WRITER_PATH,
            .arguments = { directory.string() },
            .stdin_mode = core::Stdio::Discarded,
            .stdout_mode = core::Stdio::Piped,
            .stderr_mode = core::Stdio::Inherited,
        });
        ASSERT_TRUE(child) << child.error().text();
        Output output(child->take_stdout());
        // The random delay, 0 to 40 ms, starts only after this line has arrived, so it does not
        // include the time the process takes to start.
        ASSERT_EQ(output.line(seconds(60)), "ready") << "run " << runs;

        std::this_thread::sleep_for(microseconds(delay_us(random)));
        auto status = child->kill_and_wait();
        ASSERT_TRUE(status) << status.error().text();
        ASSERT_EQ(status->signal(), SIGKILL) << "the writer stopped by itself: " << status->text();
        killed_pids.insert(std::to_string(child->pid()));

        // A writer killed before it confirms anything prints no "done" line, and the file must
        // then still hold at least the previous run's generation.
        std::uint64_t reported = confirmed;
        // Lines written before the kill are still in the pipe and can be read after the process is
        // gone. The last "done" line wins, and end of output ends the loop.
        while (auto line = output.line(seconds(60))) {
            if (auto generation = done_generation(*line))
                reported = *generation;
        }

        auto reopened = JsonRepository::open(directory);
        ASSERT_TRUE(reopened) << "run " << runs << ": " << reopened.error().text();
        std::uint64_t const found = crash_test::newest_generation(reopened->file());
        // A commit can reach the file before its "done" line gets out. With 41 as the last line,
        // both 41 and 42 are right, but 40 would be a lost commit.
        ASSERT_TRUE(found == reported || found == reported + 1)
            << "run " << runs << ": the file holds generation " << found << ", the writer confirmed " << reported;
        // The generation number comes from the newest history entry alone, so the whole file is
        // compared as well. For generation 600 that means the full dictionary and the 500 entries
        // from 600 down to 101.
        ASSERT_EQ(reopened->file(), crash_test::content_after(found)) << "run " << runs << ": mixed content";
        if (found == reported + 1)
            ++kept_unconfirmed;
        // Takes what is on disk, not what was reported: if 42 was kept without its line, the next
        // run must not fall back to 41.
        confirmed = found;

        // A killed writer may leave its own temporary file behind; nothing
        // else may appear beside the data file.
        for (auto const& entry : std::filesystem::directory_iterator(directory)) {
            std::string name = entry.path().filename().string();
            if (name == data_file_name)
                continue;
            std::string const prefix = data_file_name + ".tmp-";
            ASSERT_TRUE(name.starts_with(prefix)) << name;
            // Cuts out the digits between the prefix and the next dash, so a name ending in
            // ".tmp-123-4" gives "123". Without a second dash the rest of the name is taken.
            std::string pid = name.substr(prefix.size(), name.find('-', prefix.size()) - prefix.size());
            ASSERT_TRUE(killed_pids.contains(pid)) << name;
        }
        ++runs;
    }
    // Counted before the cleanup below, whose own count of removed files must agree with it.
    for (auto const& entry : std::filesystem::directory_iterator(directory))
        left_temporary += entry.path().filename() != data_file_name;

    std::printf("%d kills in %.1f s; last generation %llu; %d kills kept an unconfirmed commit; %d temporary files left by killed writers\n",
        runs, duration<double>(steady_clock::now() - started).count(), static_cast<unsigned long long>(confirmed), kept_unconfirmed,
        left_temporary);
    EXPECT_GE(runs, kMinimumRuns);
    EXPECT_GT(confirmed, 0u) << "no commit ever completed, so no kill landed after one";

    // Every writer was killed and reaped, so the next start removes all they left.
    auto const stale = desktop::remove_stale_temporaries(directory);
    EXPECT_EQ(stale.removed, std::size_t(left_temporary));
    EXPECT_EQ(stale.kept, 0u);
    std::vector<std::string> names;
    for (auto const& entry : std::filesystem::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    // Exactly one name may remain, which shows that the cleanup spared the data file itself.
    EXPECT_EQ(names, std::vector<std::string> { data_file_name });
    // Reads the file once more, since the cleanup must not have changed its content either.
    auto reopened = JsonRepository::open(directory);
    ASSERT_TRUE(reopened) << reopened.error().text();
    EXPECT_EQ(reopened->file(), crash_test::content_after(confirmed));
}

}

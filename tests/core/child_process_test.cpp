/*
 * Runs short shell scripts as real children to check how they are spawned, fed, read, waited for
 * and killed. shell() starts a script, a case takes the streams it needs from the child, and
 * LineReader turns output into lines under a deadline. Many scripts would sleep for 60 s, far
 * longer than the read limits, so an early end of their output shows that a kill reached them. End
 * of input depends on every copy of a pipe's write end being closed, which several cases use as
 * their evidence.
 */
#include "core/child_process.h"
#include "core/child_process_io.h"

#include "support/scratch_directory.h"
#include "support/wait_until.h"
#include "support/deadline.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using core::ChildProcess;
using core::LineRead;
using core::Stdio;

using test_support::in;

// Sets the program and its arguments itself, so values for these two in `options` are lost; the
// stream modes and the rest are passed on.
ChildProcess shell(std::string const& script, core::SpawnOptions options = {})
{
    options.program = "/bin/sh";
    options.arguments = { "-c", script };
    auto child = ChildProcess::spawn(options);
    EXPECT_TRUE(child) << child.error().text();
    return std::move(*child);
}

// Reads every line until the end of input, which must come within `limit`.
std::vector<std::string> read_all_lines(core::Fd fd, std::chrono::seconds limit = 10s)
{
    core::LineReader reader(std::move(fd));
    std::vector<std::string> lines;
    // One deadline for the whole output, not for each line: a child that keeps writing lines
    // cannot stretch the limit.
    auto deadline = in(limit);
    for (;;) {
        auto read = reader.read_line(deadline);
        if (!read) {
            ADD_FAILURE() << read.error().text();
            return lines;
        }
        if (read->kind == LineRead::Kind::TimedOut) {
            ADD_FAILURE() << "no end of input in time";
            return lines;
        }
        if (read->kind == LineRead::Kind::EndOfInput)
            return lines;
        // A line keeps its newline, so the expected texts end in "\n" unless the output stopped
        // without one.
        lines.push_back(read->line);
    }
}

TEST(ChildProcess, TalksOverItsPipes)
{
    auto child = shell("read line; echo \"got:$line\"; echo err >&2");
    auto input = child.take_stdin();
    ASSERT_TRUE(core::write_all_before(input, "hello\n", in(10s)));
    EXPECT_EQ(read_all_lines(child.take_stdout()), std::vector<std::string> { "got:hello\n" });
    EXPECT_FALSE(child.take_stdout().is_valid()) << "a stream is handed out once";
    EXPECT_EQ(child.wait().value().code(), 0);
}

// `stderr_lines` is compared only for the piped mode; a discarded stream has no descriptor to
// read, which the case checks instead.
struct StreamCase {
    Stdio mode;
    std::vector<std::string> stderr_lines;
};

TEST(ChildProcess, StandardErrorModes)
{
    StreamCase const cases[] = {
        { Stdio::Piped, { "to-stderr\n" } },
        { Stdio::Discarded, {} },
    };
    for (auto const& c : cases) {
        auto child = shell("echo to-stdout; echo to-stderr >&2", { .stdin_mode = Stdio::Discarded, .stderr_mode = c.mode });
        EXPECT_FALSE(child.take_stdin().is_valid());
        EXPECT_EQ(read_all_lines(child.take_stdout()), std::vector<std::string> { "to-stdout\n" });
        if (c.mode == Stdio::Piped)
            EXPECT_EQ(read_all_lines(child.take_stderr()), c.stderr_lines);
        else
            EXPECT_FALSE(child.take_stderr().is_valid());
        EXPECT_TRUE(child.wait().value().success());
    }
}

// A child ends either by exiting or by a signal, so one of `code` and `signal` is set in each row
// and the other must be empty.
struct ExitCase {
    std::string script;
    std::optional<int> code;
    std::optional<int> signal;
    std::string text;
};

TEST(ChildProcess, ExitStatuses)
{
    ExitCase const cases[] = {
        { "exit 0", 0, std::nullopt, "exit status: 0" },
        { "exit 3", 3, std::nullopt, "exit status: 3" },
        { "kill -9 $$", std::nullopt, SIGKILL, "signal: 9" },
        { "kill -15 $$", std::nullopt, SIGTERM, "signal: 15" },
    };
    for (auto const& c : cases) {
        auto child = shell(c.script, { .stdin_mode = Stdio::Discarded, .stdout_mode = Stdio::Discarded });
        auto status = child.wait();
        ASSERT_TRUE(status) << status.error().text();
        EXPECT_EQ(status->code(), c.code) << c.script;
        EXPECT_EQ(status->signal(), c.signal) << c.script;
        EXPECT_EQ(status->text(), c.text);
        EXPECT_EQ(child.wait()->raw(), status->raw()) << "a reaped child answers its status again";
    }
}

TEST(ChildProcess, TryWaitAndHasExited)
{
    // The script blocks in `read` until its input ends, so the two checks below cannot race with
    // its exit.
    auto child = shell("read line; exit 4");
    EXPECT_EQ(child.try_wait().value(), std::nullopt);
    EXPECT_FALSE(child.has_exited().value());
    // Closes the only write end of the child's input: `read` meets the end of it and the script
    // goes on to exit 4.
    child.take_stdin().reset();
    // has_exited does not reap: the status is still there for try_wait.
    (void)test_support::wait_until([&] { return child.has_exited().value(); });
    ASSERT_TRUE(child.has_exited().value());
    // The child has exited but has not been reaped, so no status is stored until try_wait()
    // collects it.
    EXPECT_FALSE(child.exit_status());
    auto status = child.try_wait().value();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code(), 4);
    EXPECT_EQ(child.exit_status()->code(), 4);
    EXPECT_TRUE(child.kill()) << "a reaped child is never signalled; that is no failure";
}

TEST(ChildProcess, RunsInItsOwnProcessGroup)
{
    auto child = shell("read line");
    // The child leads a group named after its own pid. A kill of that group reaches the child's
    // descendants but not the test process, whose group is a different one.
    EXPECT_EQ(::getpgid(child.pid()), child.pid());
    EXPECT_NE(::getpgid(child.pid()), ::getpgrp());
    auto status = child.kill_and_wait();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->signal(), SIGKILL);
}

TEST(ChildProcess, KillReachesAGrandchildHoldingTheOutput)
{
    // The shell's background child keeps the output pipe open; only a kill
    // of the whole group lets the reader see the end of it.
    auto child = shell("sleep 60 & echo started; wait");
    core::LineReader reader(child.take_stdout());
    // The shell starts the background sleep before it echoes, so once this line is here the
    // grandchild exists and holds the pipe.
    auto first = reader.read_line(in(10s));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->line, "started\n");
    ASSERT_TRUE(child.kill_and_wait());
    auto end = reader.read_line(in(10s));
    ASSERT_TRUE(end);
    EXPECT_EQ(end->kind, LineRead::Kind::EndOfInput);
}

TEST(ChildProcess, StoppingAnExitedChildEndsWhatItLeftBehind)
{
    auto child = shell("sleep 60 & exit 0");
    core::LineReader reader(child.take_stdout());
    (void)test_support::wait_until([&] { return child.has_exited().value(); });
    // The exit has to come before the kill, or the status could be SIGKILL instead of 0.
    ASSERT_TRUE(child.has_exited().value());
    auto status = child.kill_and_wait();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code(), 0) << "the child had exited on its own";
    // The sleep left behind still had the output pipe open, so the end of input shows that it was
    // killed too, although its parent was already gone.
    auto end = reader.read_line(in(10s));
    ASSERT_TRUE(end);
    EXPECT_EQ(end->kind, LineRead::Kind::EndOfInput);
}

TEST(ChildProcess, ChildEndsAreClosedInTheParentAndNotInherited)
{
    // Output of a finished child ends at once: the parent holds no copy of
    // the child's write end.
    auto quick = shell("exit 0", { .stdin_mode = Stdio::Discarded });
    EXPECT_TRUE(read_all_lines(quick.take_stdout()).empty());

    // A second child started while the first runs must not inherit the
    // first one's input, or closing it would not end the first.
    auto first = shell("cat >/dev/null; echo done");
    // If this child had inherited the write end of the first one's input, `cat` would see no end
    // for 60 s and the read below would fail at its limit of 10 s.
    auto second = shell("sleep 60", { .stdin_mode = Stdio::Discarded, .stdout_mode = Stdio::Discarded });
    first.take_stdin().reset();
    EXPECT_EQ(read_all_lines(first.take_stdout()), std::vector<std::string> { "done\n" });
    EXPECT_TRUE(second.kill_and_wait());
}

TEST(ChildProcess, SpawnFailureNamesTheCallAndTheProgram)
{
    auto missing = ChildProcess::spawn({ .program = "/nonexistent-zorvane/worker" });
    ASSERT_FALSE(missing);
    // The text names the call that was made: posix_spawn for a path, and posix_spawnp in the
    // second half, where the search path is used.
    EXPECT_EQ(missing.error().text(), "posix_spawn /nonexistent-zorvane/worker: No such file or directory");
    EXPECT_EQ(missing.error().code(), ENOENT);

    auto not_on_path = ChildProcess::spawn({ .program = "zorvane-no-such-program", .search_path = core::sys::SearchPath::Yes });
    ASSERT_FALSE(not_on_path);
    EXPECT_EQ(not_on_path.error().text(), "posix_spawnp zorvane-no-such-program: No such file or directory");
}

TEST(ChildProcess, SearchPathAndWorkingDirectory)
{
    test_support::ScratchDirectory scratch;
    auto child = ChildProcess::spawn({ .program = "sh",
        .arguments = { "-c", "pwd" },
        .search_path = core::sys::SearchPath::Yes,
        .stdin_mode = Stdio::Discarded,
        .working_directory = scratch.path().string() });
    ASSERT_TRUE(child) << child.error().text();
    auto lines = read_all_lines(child->take_stdout());
    ASSERT_EQ(lines.size(), 1u);
    // The scratch path may lead through a symbolic link, so it is resolved before it is compared
    // with what the shell prints.
    EXPECT_EQ(lines[0], std::filesystem::canonical(scratch.path()).string() + "\n");
}

TEST(ChildProcess, BrokenPipeIsAnErrorNotASignal)
{
    auto child = shell("exit 0", { .stdout_mode = Stdio::Discarded });
    auto input = child.take_stdin();
    // Once the child has been reaped, the read end of its input is closed, so the write below is
    // sure to meet a broken pipe.
    ASSERT_TRUE(child.wait());
    auto written = core::write_all_before(input, "anyone there?\n", in(10s));
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().text(), "write: Broken pipe");

    struct sigaction current {};
    // With a null new action, sigaction only reports the current one. SIGPIPE must be ignored in
    // this process, or the write above would have ended it instead of returning an error.
    ASSERT_EQ(::sigaction(SIGPIPE, nullptr, &current), 0);
    EXPECT_EQ(current.sa_handler, SIG_IGN);
}

TEST(ChildProcess, ChildStartsWithDefaultBrokenPipeSignal)
{
    // An ignored signal stays ignored across exec, so the parent has to ignore SIGPIPE here for
    // the case to show that the spawn puts the default back.
    core::ensure_sigpipe_ignored();
    auto child = ChildProcess::spawn({ .program = "/bin/cat", .arguments = { "/proc/self/status" }, .stdin_mode = Stdio::Discarded });
    ASSERT_TRUE(child);
    // All bits set at first, so a status line that is missing fails the checks below.
    unsigned long long ignored = ~0ull, blocked = ~0ull;
    for (auto const& line : read_all_lines(child->take_stdout())) {
        if (line.starts_with("SigIgn:"))
            ignored = std::stoull(line.substr(7), nullptr, 16);
        if (line.starts_with("SigBlk:"))
            blocked = std::stoull(line.substr(7), nullptr, 16);
    }
    // Signal n is bit n - 1 of the mask: SIGPIPE is 13 on Linux, so bit 12, or 0x1000, must be
    // clear.
    EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u);
    EXPECT_EQ(blocked, 0u);
}

TEST(ChildProcess, WriteToAChildThatNeverReadsGivesUpAtTheDeadline)
{
    auto child = shell("sleep 60", { .stdout_mode = Stdio::Discarded });
    auto input = child.take_stdin();
    // 1 MiB is more than a pipe holds by default, so the write fills the pipe and has to wait for
    // a reader.
    std::string big(1 << 20, 'x');
    // The child never reads, so only the deadline ends the write.
    auto start = std::chrono::steady_clock::now();
    auto written = core::write_all_before(input, big, start + 200ms);
    auto took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().text(), "write: Connection timed out");
    EXPECT_GE(took, 200ms);
    EXPECT_TRUE(child.kill_and_wait());
}

TEST(ChildProcess, GoingAwayKillsAndReaps)
{
    pid_t pid = 0;
    {
        auto child = shell("sleep 60");
        pid = child.pid();
    }
    // For a child still running waitpid would return 0, and for one that had exited but was not
    // reaped its pid. Only a child already collected gives -1 with ECHILD.
    EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD) << "already reaped";
}

TEST(LineReader, KeepsPartialLinesAcrossDeadlines)
{
    // The rest of the first line comes only once the test says so, after
    // its first read has timed out.
    auto child = shell("printf abc; read go; printf 'def\\nnext\\nlast'");
    auto input = child.take_stdin();
    core::LineReader reader(child.take_stdout());
    // Whether "abc" has arrived by now or not, there is no newline yet, so the read times out.
    // What was read must be kept, for the next read to return "abcdef\n" in one piece.
    auto early = reader.read_line(in(50ms));
    ASSERT_TRUE(early);
    EXPECT_EQ(early->kind, LineRead::Kind::TimedOut);
    ASSERT_TRUE(core::write_all_before(input, "go\n", in(10s)));
    std::vector<std::string> lines;
    for (;;) {
        auto read = reader.read_line(in(10s));
        ASSERT_TRUE(read) << read.error().text();
        ASSERT_NE(read->kind, LineRead::Kind::TimedOut);
        if (read->kind == LineRead::Kind::EndOfInput)
            break;
        lines.push_back(read->line);
    }
    EXPECT_EQ(lines, (std::vector<std::string> { "abcdef\n", "next\n", "last" }));
    // The end of input can be asked for again and gives the same answer.
    auto again = reader.read_line();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->kind, LineRead::Kind::EndOfInput);
}

TEST(LineReader, LinesLongerThanTheBuffer)
{
    auto child = shell("head -c 20000 /dev/zero | tr '\\0' 'a'; echo; echo short", { .stdin_mode = Stdio::Discarded });
    core::LineReader reader(child.take_stdout());
    auto first = reader.read_line();
    ASSERT_TRUE(first);
    // The line must come back whole, 20000 letters and the newline, and the short line after it
    // must not be lost or joined to it.
    EXPECT_EQ(first->line, std::string(20000, 'a') + "\n");
    auto second = reader.read_line();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->line, "short\n");
}

TEST(LineReader, ACapRefusesALineLongerThanItWithOrWithoutItsEnd)
{
    struct Case {
        char const* output;
        std::vector<LineRead::Kind> kinds;
    };
    for (auto const& c : std::initializer_list<Case> {
             { "printf 'abcd\\nabc\\n'", { LineRead::Kind::Line, LineRead::Kind::Line, LineRead::Kind::EndOfInput } },
             { "printf 'abcde\\n'", { LineRead::Kind::TooLong } },
             { "printf abcde; sleep 5", { LineRead::Kind::TooLong } },
         }) {
        auto child = shell(c.output, { .stdin_mode = Stdio::Discarded });
        // The cap of 4 does not count the newline: "abcd\n" is still a line, "abcde\n" is too
        // long. In the last row no newline comes, so the fifth byte alone must be enough to refuse
        // the line.
        core::LineReader reader(child.take_stdout(), 4);
        std::vector<LineRead::Kind> kinds;
        // Reads only as often as the row has kinds, so nothing is asked of the reader after a line
        // that was too long.
        for (size_t i = 0; i < c.kinds.size(); ++i) {
            auto read = reader.read_line(in(10s));
            ASSERT_TRUE(read) << read.error().text();
            kinds.push_back(read->kind);
        }
        EXPECT_EQ(kinds, c.kinds) << c.output;
    }
}

}

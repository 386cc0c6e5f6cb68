/*
 * Checks the thin wrappers around system calls and the owning descriptor type they return.
 * Successful calls are exercised on real pipes and on files in a scratch directory; failing ones
 * go through a table that compares the error text and the name of the call. Results come back as
 * values or errors, so a test asserts success before using a result that later steps depend on.
 * The last test follows a descriptor through closing, moving and release.
 */
#include "core/sys.h"

#include "support/scratch_directory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <string>

#include <unistd.h>

namespace {

TEST(Sys, PipeCarriesBytesAndClosesOnExec)
{
    auto pipe = core::sys::pipe2(O_CLOEXEC);
    ASSERT_TRUE(pipe) << pipe.error().text();
    EXPECT_TRUE(core::sys::fcntl(pipe->read_end.get(), F_GETFD).value() & FD_CLOEXEC);
    EXPECT_TRUE(core::sys::fcntl(pipe->write_end.get(), F_GETFD).value() & FD_CLOEXEC);

    // Five bytes are written, so the literal's terminating NUL is not sent.
    EXPECT_EQ(core::sys::write(pipe->write_end.get(), "hello").value(), 5u);
    // The write end must be closed before the second read. A pipe reports end of input once no
    // writer is left; with this end open, that read would block.
    ASSERT_TRUE(pipe->write_end.close());
    char buffer[16];
    EXPECT_EQ(core::sys::read(pipe->read_end.get(), buffer).value(), 5u);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    EXPECT_EQ(core::sys::read(pipe->read_end.get(), buffer).value(), 0u) << "end of input once the writer closed";
}

TEST(Sys, StatusFlagsAreAddedNotReplaced)
{
    // The pipe starts with no flags, so O_NONBLOCK found below must come from the helper.
    auto pipe = core::sys::pipe2(0).value();
    // Setting status flags with fcntl replaces the changeable ones as a set, so adding one means
    // reading the current flags first and writing them back with the new bit.
    ASSERT_TRUE(core::sys::add_status_flags(pipe.write_end.get(), O_NONBLOCK));
    int flags = core::sys::fcntl(pipe.write_end.get(), F_GETFL).value();
    EXPECT_TRUE(flags & O_NONBLOCK);
    EXPECT_TRUE(flags & O_WRONLY);
}

TEST(Sys, FilesAndDirectoriesRoundTrip)
{
    test_support::ScratchDirectory scratch;
    ASSERT_FALSE(scratch.path().empty());
    std::string directory = scratch.file("sub");
    ASSERT_TRUE(core::sys::mkdir(directory, 0700));
    EXPECT_TRUE(S_ISDIR(core::sys::stat(directory).value().st_mode));

    std::string file = directory + "/a.txt";
    {
        // O_EXCL together with O_CREAT fails if the file already exists, so the mode checked below
        // is the one given at this creation.
        auto fd = core::sys::open(file, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        ASSERT_TRUE(fd) << fd.error().text();
        ASSERT_TRUE(core::sys::write(fd->get(), "data"));
        ASSERT_TRUE(core::sys::fsync(fd->get()));
        EXPECT_EQ(core::sys::fstat(fd->get()).value().st_size, 4);
    }
    // The mask drops the file type bits that st_mode also holds. Asking for 0600 gives group and
    // others nothing, so a usual umask, which takes bits away from them, leaves it unchanged.
    EXPECT_EQ(core::sys::stat(file).value().st_mode & 0777, 0600u);
    ASSERT_TRUE(core::sys::rename(file, directory + "/b.txt"));
    EXPECT_TRUE(S_ISREG(core::sys::lstat(directory + "/b.txt").value().st_mode));
    // The file goes first because rmdir refuses a directory that is not empty.
    ASSERT_TRUE(core::sys::unlink(directory + "/b.txt"));
    ASSERT_TRUE(core::sys::rmdir(directory));

    // The six X's are replaced with a unique suffix, so the directory has to be looked up by the
    // returned path and not by the template.
    auto made = core::sys::mkdtemp(scratch.file("tmp-XXXXXX"));
    ASSERT_TRUE(made);
    EXPECT_TRUE(S_ISDIR(core::sys::stat(*made).value().st_mode));
}

struct FailingCall {
    char const* name;
    // Calls return different value types; they are reduced to success or error so that one table
    // can hold them all.
    std::function<core::ErrorOr<void>()> call;
    std::string text;
};

// Every wrapper names its call in the error, followed by the system's text.
TEST(Sys, FailuresNameTheCall)
{
    std::string const missing = "/nonexistent-zorvane/x";
    // Drops the value and passes the error on unchanged, which keeps the call's name and code for
    // the comparison below.
    auto discard = [](auto result) -> core::ErrorOr<void> {
        if (!result)
            return std::unexpected(result.error());
        return {};
    };
    // Inputs are chosen to fail predictably. A path under a missing directory gives ENOENT, and
    // descriptor -1 gives EBADF. Process 1 is not a child of the test, so waiting for it gives
    // ECHILD, with WNOHANG against blocking. 12345 is no valid signal number, so kill and killpg
    // are refused and nothing is delivered, although they name the test's own process and group.
    FailingCall const cases[] = {
        { "open", [&] { return discard(core::sys::open(missing, O_RDONLY)); }, "open: No such file or directory" },
        { "stat", [&] { return discard(core::sys::stat(missing)); }, "stat: No such file or directory" },
        { "lstat", [&] { return discard(core::sys::lstat(missing)); }, "lstat: No such file or directory" },
        { "mkdir", [&] { return core::sys::mkdir(missing + "/y", 0700); }, "mkdir: No such file or directory" },
        { "rmdir", [&] { return core::sys::rmdir(missing); }, "rmdir: No such file or directory" },
        { "unlink", [&] { return core::sys::unlink(missing); }, "unlink: No such file or directory" },
        { "rename", [&] { return core::sys::rename(missing, missing + "2"); }, "rename: No such file or directory" },
        { "mkdtemp", [&] { return discard(core::sys::mkdtemp(missing + "XXXXXX")); }, "mkdtemp: No such file or directory" },
        { "close", [] { return core::sys::close(-1); }, "close: Bad file descriptor" },
        { "fsync", [] { return core::sys::fsync(-1); }, "fsync: Bad file descriptor" },
        { "fstat", [&] { return discard(core::sys::fstat(-1)); }, "fstat: Bad file descriptor" },
        { "fcntl", [&] { return discard(core::sys::fcntl(-1, F_GETFL)); }, "fcntl: Bad file descriptor" },
        { "write", [&] { return discard(core::sys::write(-1, "x")); }, "write: Bad file descriptor" },
        { "waitpid", [&] { return discard(core::sys::waitpid(1, WNOHANG)); }, "waitpid: No child processes" },
        { "waitid", [&] { return discard(core::sys::waitid(1, WEXITED | WNOHANG)); }, "waitid: No child processes" },
        { "kill", [] { return core::sys::kill(core::sys::getpid(), 12345); }, "kill: Invalid argument" },
        { "killpg", [] { return core::sys::killpg(::getpgrp(), 12345); }, "killpg: Invalid argument" },
    };
    for (auto const& c : cases) {
        auto result = c.call();
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error().text(), c.text);
        EXPECT_EQ(result.error().syscall(), c.name);
    }
}

TEST(Sys, OsErrorTextLeavesTheCallOut)
{
    // The same error would read "write: Broken pipe" through text(). An error made from a plain
    // message has no call name to remove and comes back whole.
    EXPECT_EQ(core::sys::os_error_text(core::Error::from_syscall("write", EPIPE)), "Broken pipe");
    EXPECT_EQ(core::sys::os_error_text(core::Error::message("plain words")), "plain words");
}

TEST(Sys, ClosingAnFdReportsOnce)
{
    auto pipe = core::sys::pipe2(O_CLOEXEC).value();
    // The number is kept because the object gives it up when closed, and the check below needs it
    // to ask the system directly.
    int raw = pipe.read_end.get();
    ASSERT_TRUE(pipe.read_end.close());
    EXPECT_FALSE(pipe.read_end.is_valid());
    EXPECT_TRUE(pipe.read_end.close()) << "closing an empty Fd is no failure";
    // This relies on no descriptor being opened since the close: the system hands out the lowest
    // free number, so a new one could take this number and look valid.
    EXPECT_EQ(core::sys::fcntl(raw, F_GETFD).error().code(), EBADF);

    core::Fd moved = std::move(pipe.write_end);
    EXPECT_FALSE(pipe.write_end.is_valid());
    EXPECT_TRUE(moved.is_valid());
    // release() hands over the number without closing it. From here the test owns the descriptor
    // and has to close it itself.
    int kept = moved.release();
    EXPECT_FALSE(moved.is_valid());
    EXPECT_TRUE(core::sys::fcntl(kept, F_GETFD)) << "a released descriptor stays open";
    ASSERT_TRUE(core::sys::close(kept));
}

}

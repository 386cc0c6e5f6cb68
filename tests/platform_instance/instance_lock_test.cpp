// The instance lock on real files: one holder per directory, across
// processes, released by the kernel when its holder dies, never handed to
// a child.
#include "core/child_process.h"
#include "platform/linux/flock_instance_lock.h"
#include "platform/linux/linux_single_instance.h"
#include "platform/linux/unix_activation.h"
#include "support/scratch_directory.h"
#include "support/wait_until.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace platform {
namespace {

using namespace std::chrono_literals;

// Takes the lock from several sides and checks who gets it: two claims in one process, a forked
// child, and the system's flock tool. try_take has three outcomes, which the helpers tell apart:
// an error, a null pointer when the lock is held, or a claim that holds it until destroyed. A
// probe that finds the lock free therefore takes it for a moment and lets go on return. Holders in
// other processes need time to start and to end, so those tests wait for a report, a reaped
// process or a polled condition before they judge.
bool taken_elsewhere(std::filesystem::path const& directory)
{
    auto lock = FlockInstanceLock::try_take(directory);
    // An error is answered as false, the same as a free lock.
    return lock && *lock == nullptr;
}

// For a holder that has been started but may not have reached its lock yet.
bool becomes_taken_elsewhere(std::filesystem::path const& directory)
{
    return test_support::wait_until([&] { return taken_elsewhere(directory); });
}

// A claim taken here once nothing else holds the lock, within five seconds.
std::unique_ptr<FlockInstanceLock> taken_once_free(std::filesystem::path const& directory)
{
    std::unique_ptr<FlockInstanceLock> taken;
    (void)test_support::wait_until([&] {
        // The claim is moved out of the lambda, because one left in `lock` would be released at
        // the end of this statement.
        if (auto lock = FlockInstanceLock::try_take(directory); lock && *lock)
            taken = std::move(*lock);
        return taken != nullptr;
    }, 5s);
    return taken;
}

TEST(InstanceLock, OneClaimHoldsTheDirectoryUntilItGoesAway)
{
    test_support::ScratchDirectory scratch;
    // Two levels that do not exist yet, so the claim has to make the parent too.
    auto const directory = scratch.path() / "data" / "zorvane";
    LinuxSingleInstance instances;

    auto first = instances.claim(directory);
    ASSERT_TRUE(first) << first.error().text();
    EXPECT_EQ(first->holder, LockHolder::ThisProcess);
    ASSERT_TRUE(first->lock && first->listener);
    EXPECT_TRUE(std::filesystem::is_directory(directory)) << "a missing directory is made";

    // A flock lock belongs to the open file and not to the process, so a second claim from this
    // same process is turned away and reported like one from outside.
    auto second = instances.claim(directory);
    ASSERT_TRUE(second) << second.error().text();
    EXPECT_EQ(second->holder, LockHolder::AnotherProcess);
    EXPECT_FALSE(second->lock);
    EXPECT_FALSE(second->listener);

    // Only the lock is let go. The first listener still exists and does not stand in the way of
    // the third claim.
    first->lock.reset();
    auto third = instances.claim(directory);
    ASSERT_TRUE(third) << third.error().text();
    EXPECT_EQ(third->holder, LockHolder::ThisProcess);
    // If the file were removed, a process that still had the old one open and another that made a
    // new one could each hold a lock.
    EXPECT_TRUE(std::filesystem::exists(directory / kInstanceLockFileName)) << "the lock file is never removed";
}

TEST(InstanceLock, AnotherProcessHoldsItUntilItIsKilled)
{
    test_support::ScratchDirectory scratch;
    auto const directory = scratch.path();
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // The fork comes before any lock is taken, so this process has no descriptor that could keep
    // the child's lock alive.
    pid_t const holder = ::fork();
    if (holder == 0) {
        auto lock = FlockInstanceLock::try_take(directory);
        char const report = lock && *lock ? 'y' : 'n';
        (void)!::write(ready[1], &report, 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char report = 0;
    // Waits until the child has tried; 'n' would mean that it did not get the lock.
    ASSERT_EQ(::read(ready[0], &report, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(report, 'y');

    EXPECT_TRUE(taken_elsewhere(directory));
    // A crash: nothing of the holder's runs any more, the kernel lets go.
    ::kill(holder, SIGKILL);
    // Once the child is reaped its descriptors are closed, so a single try is enough below and no
    // polling is needed.
    ASSERT_EQ(::waitpid(holder, nullptr, 0), holder);
    auto lock = FlockInstanceLock::try_take(directory);
    ASSERT_TRUE(lock) << lock.error().text();
    EXPECT_NE(*lock, nullptr);
}

TEST(InstanceLock, TheSystemsFlockToolSeesTheSameLock)
{
    test_support::ScratchDirectory scratch;
    // The tool opens the same file and makes it when it is missing. --nonblock has it give up on a
    // held lock instead of waiting, and --close keeps the lock's descriptor from the sleep
    // command.
    auto tool = core::ChildProcess::spawn({ .program = "flock",
        .arguments = { "--nonblock", "--close", (scratch.path() / kInstanceLockFileName).string(), "sleep", "60" },
        .search_path = core::sys::SearchPath::Yes,
        .stdin_mode = core::Stdio::Discarded,
        .stdout_mode = core::Stdio::Discarded });
    ASSERT_TRUE(tool) << tool.error().text();
    // The spawn may return before the tool has its lock, so this polls.
    ASSERT_TRUE(becomes_taken_elsewhere(scratch.path()));
    // The tool's whole group is killed; the lock is free once the last of
    // its processes has gone, which may be a moment after the tool's reaping.
    ASSERT_TRUE(tool->kill_and_wait());
    EXPECT_NE(taken_once_free(scratch.path()), nullptr);
}

// A child started while the lock is held must not keep it, or the
// endpoint, after this process lets go.
TEST(InstanceLock, AChildInheritsNeitherTheLockNorTheEndpoint)
{
    test_support::ScratchDirectory scratch;
    LinuxSingleInstance instances;
    auto claim = instances.claim(scratch.path());
    ASSERT_TRUE(claim && claim->lock);
    // Serving before the spawn means the endpoint's socket is open at the moment the child is
    // made.
    ASSERT_TRUE(claim->listener->serve([] {}));

    // All three standard streams are discarded, so a socket found in the child's list cannot be
    // one that the test itself was started with.
    auto child = core::ChildProcess::spawn({ .program = "sleep", .arguments = { "60" }, .search_path = core::sys::SearchPath::Yes,
        .stdin_mode = core::Stdio::Discarded, .stdout_mode = core::Stdio::Discarded, .stderr_mode = core::Stdio::Discarded });
    ASSERT_TRUE(child) << child.error().text();
    // The links under /proc show resolved paths. A scratch directory reached through a symbolic
    // link would otherwise never match, and the comparison would pass for nothing.
    auto const lock_file = std::filesystem::canonical(scratch.path() / kInstanceLockFileName);
    std::error_code error;
    for (auto const& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(child->pid()) + "/fd", error)) {
        auto const target = std::filesystem::read_symlink(entry.path(), error).string();
        EXPECT_NE(target, lock_file.string());
        // The link of a socket descriptor reads "socket:" followed by its inode number, so the
        // prefix finds one without knowing which socket it is.
        EXPECT_EQ(target.rfind("socket:", 0), std::string::npos) << target;
    }
    // An unreadable list gives a loop with no rounds, which would look like a pass.
    EXPECT_FALSE(error) << error.message();

    claim->lock.reset();
    claim->listener.reset();
    // The child is still asleep here, so a free lock shows that it holds no copy.
    EXPECT_FALSE(taken_elsewhere(scratch.path()));
    EXPECT_FALSE(std::filesystem::exists(scratch.path() / kActivationSocketName));
}

TEST(InstanceLock, ALockFileThatIsASymbolicLinkIsRefused)
{
    test_support::ScratchDirectory scratch;
    // The link's target does not exist, so following the link would create a file outside the
    // lock's own name.
    std::filesystem::create_symlink(scratch.path() / "elsewhere", scratch.path() / kInstanceLockFileName);
    LinuxSingleInstance instances;
    auto claim = instances.claim(scratch.path());
    ASSERT_FALSE(claim);
    // ELOOP is what open reports for a symbolic link when told not to follow it.
    EXPECT_EQ(claim.error().code(), ELOOP) << claim.error().text();
    EXPECT_FALSE(std::filesystem::exists(scratch.path() / "elsewhere"));
}

}
}

// One instance per data directory, decided at start: two starts on one
// machine (one FakeSingleInstance) and one data directory.
#include "core/sys.h"
#include "desktop/startup/run.h"
#include "desktop/records/result.h"
#include "desktop/repository/json_repository.h"
#include "platform/fake/fake_single_instance.h"
#include "support/app_state_support.h"
#include "support/process_watch.h"

#include <cstring>
#include <fmt/format.h>
#include <fstream>
#include <gtest/gtest.h>

namespace desktop {
namespace {

// What two starts have in common: the files on disk and the service that decides who came first.
// Declare it before its Starts so that it outlives them, since each run is given a pointer to
// instances.
struct Machine {
    test_support::ScratchDirectory scratch;
    platform::FakeSingleInstance instances;

    // Only names the directory. Tests that need files in it before a start create it themselves.
    std::filesystem::path data_dir() const { return scratch.path() / "data" / "zorvane"; }
};

// One start of the program: its shell (with a main window), whether the
// shell ran, the exit status and what went to standard error.
struct Start {
    // Must stay above main, which refers to a window this shell creates.
    platform::FakeShell shell;
    platform::FakeWindow& main;
    bool shell_ran { false };
    // Begins at -1 so that a start that was never run cannot pass for one that ended with zero.
    int status { -1 };
    std::string printed;

    explicit Start(Machine const& machine)
        : shell({ .paths = shell_test::paths_in(machine.scratch.path()) })
        , main(shell.add_window_for_testing("main"))
    {
    }

    // Goes through the real run() with a shell that calls setup and returns 0 at once instead of
    // staying in an event loop. The state can therefore be examined as soon as this returns. The
    // steps for shortcuts and model loading are replaced by empty ones.
    void run_with(Machine& machine, core::ErrorOr<std::filesystem::path> app_data_dir)
    {
        RunOptions options {
            .assets = nullptr,
            .run_shell = [this](platform::ShellConfig config) -> core::ErrorOr<int> {
                shell_ran = true;
                config.setup(shell);
                return 0;
            },
            .launch = shell_test::launch_with(),
            .steps = {
                .start_shortcut_executor = [](platform::Shell&) { return Result<void> {}; },
                .apply_shortcut_binding = [](platform::Shell&, AppState&, std::string_view, PromptAccessibility) { return ShortcutRegistrationStatus {}; },
                .start_automatic_model_load = [](platform::Shell&, AppState&) {},
            },
            .single_instance = { .service = &machine.instances, .app_data_dir = std::move(app_data_dir) },
        };
        // Only the output of run() is captured, so printed can be compared as a whole. GoogleTest
        // allows one stderr capture at a time, so starts have to run one after another.
        testing::internal::CaptureStderr();
        status = run(std::move(options));
        printed = testing::internal::GetCapturedStderr();
    }
    void run_on(Machine& machine) { run_with(machine, machine.data_dir()); }

    // Null when the run ended before the shell was set up, which is how the tests see that a
    // second start built no state.
    std::shared_ptr<AppState> state() { return shell.managed_state().get<AppState>(); }
};

TEST(SingleInstance, ASecondStartAsksTheFirstToShowItsWindowAndEndsWithZero)
{
    Machine machine;
    Start first(machine);
    first.run_on(machine);
    ASSERT_TRUE(first.shell_ran);
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(first.printed, "");
    ASSERT_TRUE(first.state());
    // run() has already returned here, so the claim must not end with it.
    EXPECT_TRUE(machine.instances.is_held(machine.data_dir())) << "held for the rest of the process";
    // Drops what the first start did to its own window, leaving only what the second start's
    // request causes.
    first.main.clear_operations();

    Start second(machine);
    second.run_on(machine);
    EXPECT_FALSE(second.shell_ran) << "the second start opens no window";
    EXPECT_FALSE(second.state()) << "and no repository";
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(second.printed,
        fmt::format("Zorvane is already running with the data directory {}; it was asked to show its main window.\n", machine.data_dir().string()));
    EXPECT_EQ(machine.instances.requests(), 1);
    // The request travels through the shared service to the first start's window, and the second
    // start's own window is left alone.
    EXPECT_EQ(first.main.operations(), (std::vector<platform::WindowOperation> { platform::WindowShowAndFocus {} }));
    EXPECT_TRUE(first.main.focused());
    EXPECT_TRUE(second.main.operations().empty());
}

TEST(SingleInstance, AFailedRequestIsToldAndTheSecondStartStillEndsWithZero)
{
    Machine machine;
    Start first(machine);
    first.run_on(machine);
    // Set after the first start has run, so it affects only the request of the second. The errno
    // text ends up in the printed line.
    machine.instances.fail_requests_for_testing(core::Error::from_syscall("connect", ETIMEDOUT));

    Start second(machine);
    second.run_on(machine);
    EXPECT_FALSE(second.shell_ran);
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(second.printed,
        fmt::format("Zorvane is already running with the data directory {}; asking it to show its main window failed: connect: Connection timed out\n",
            machine.data_dir().string()));
}

// Without an application-data directory there is no repository and the
// working directories carry the process id: nothing to share, nothing to lock.
TEST(SingleInstance, WithoutAnApplicationDataDirectoryEveryStartRuns)
{
    Machine machine;
    // An error in place of the directory. With no path there is no claim to make, so neither start
    // can find the other.
    auto const unknown = core::ErrorOr<std::filesystem::path>(std::unexpected(core::Error::message("$HOME is not set")));
    Start first(machine);
    first.run_with(machine, unknown);
    Start second(machine);
    second.run_with(machine, unknown);
    EXPECT_TRUE(first.shell_ran);
    EXPECT_TRUE(second.shell_ran);
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(machine.instances.requests(), 0);
    EXPECT_FALSE(machine.instances.is_held(machine.data_dir()));
}

TEST(SingleInstance, ALockThatCannotBeTakenKeepsTheRepositoryClosedAndSaysWhy)
{
    Machine machine;
    // ENOLCK says nothing about whether another instance is running, so the start goes on without
    // a repository instead of risking shared writes.
    machine.instances.fail_claims_for_testing(core::Error::from_syscall("flock", ENOLCK));
    Start start(machine);
    start.run_on(machine);
    ASSERT_TRUE(start.shell_ran);
    EXPECT_EQ(start.status, 0);
    auto state = start.state();
    ASSERT_TRUE(state);
    auto repository = state->repository_state.lock();
    ASSERT_TRUE(repository);
    // The outer name is the result of taking the lock, the inner one the repository it guards. The
    // lock works, but no repository was opened.
    EXPECT_FALSE((*repository)->repository);
    EXPECT_EQ((*repository)->open_error,
        fmt::format("无法锁定 Zorvane 本地数据目录 {}：No locks available；为免多个实例互相覆盖数据，本次运行不读写本地数据。", machine.data_dir().string()));
    // The start must not even create the data file, since another instance could be using the
    // directory.
    EXPECT_FALSE(std::filesystem::exists(machine.data_dir() / kDataFileName));
}

// A directory that cannot be written cannot hold the lock file, nor can a
// run that writes nothing overwrite another's data: the data is read and
// shown, and every change refused with the reason.
TEST(SingleInstance, ADirectoryThatCannotBeWrittenOpensTheRepositoryReadOnly)
{
    // These codes come from opening the lock file and mean it cannot be written, unlike the ENOLCK
    // case above, where the repository stays closed.
    for (int code : { EACCES, EROFS, EPERM }) {
        Machine machine;
        std::filesystem::create_directories(machine.data_dir());
        {
            // Writes one entry through an ordinary open. The block closes that repository before
            // the start opens its own.
            auto seeded = JsonRepository::open(machine.data_dir());
            ASSERT_TRUE(seeded && seeded->add_dictionary("说法", "写法"));
        }
        // Only the claim is made to fail, and the directory itself stays writable. The refusal
        // below therefore comes from the read-only repository and not from the file system.
        machine.instances.fail_claims_for_testing(core::Error::from_syscall("open", code));
        Start start(machine);
        start.run_on(machine);
        ASSERT_TRUE(start.shell_ran);
        auto state = start.state();
        ASSERT_TRUE(state);
        auto repository = state->repository_state.lock();
        ASSERT_TRUE(repository);
        ASSERT_TRUE((*repository)->repository) << (*repository)->open_error.value_or("");
        EXPECT_EQ((*repository)->repository->file().dictionary.size(), 1u);
        auto const text = fmt::format("无法写入 Zorvane 本地数据目录 {}：{}；本地数据只能查看，改动无法保存。", machine.data_dir().string(), std::strerror(code));
        // The same sentence is shown in the snapshot and returned by the refused change, so both
        // must be built from one text.
        EXPECT_EQ((*repository)->snapshot().persistence_message, text);
        auto added = (*repository)->repository->add_dictionary("x", "y");
        ASSERT_FALSE(added);
        EXPECT_EQ(added.error().text(), text);
    }
}

// What a writer killed during a commit left beside the data file goes at the
// start that holds the lock; a start without the lock leaves it alone.
TEST(SingleInstance, TheStartThatHoldsTheLockRemovesWhatEndedWritersLeft)
{
    // A temporary file of the data file in the machine's data directory,
    // written by `pid` (by default a process that has ended and been reaped).
    auto leave = [](Machine const& machine, std::optional<pid_t> pid = std::nullopt) {
        if (!pid) {
            // The process id in the file name tells a start whether the writer is still alive, so
            // the default has to belong to a process that is certainly gone.
            pid = test_support::ended_process_pid();
            EXPECT_GT(*pid, 0);
        }
        std::filesystem::create_directories(machine.data_dir());
        auto const path = machine.data_dir() / fmt::format("{}.tmp-{}-1", kDataFileName, *pid);
        std::ofstream(path) << "half";
        return path;
    };
    Machine machine;
    auto const first_leftover = leave(machine);
    // Uses the id of the test process itself, which is running, so this file has to survive the
    // cleanup.
    auto const live_writer = leave(machine, core::sys::getpid());
    Start first(machine);
    first.run_on(machine);
    ASSERT_TRUE(first.shell_ran);
    EXPECT_FALSE(std::filesystem::exists(first_leftover));
    EXPECT_TRUE(std::filesystem::exists(live_writer)) << "a writer that runs keeps its file";

    // Left after the first start did its cleanup. The first start still holds the claim, so the
    // second ends before it could remove anything.
    auto const second_leftover = leave(machine);
    Start second(machine);
    second.run_on(machine);
    EXPECT_FALSE(second.shell_ran);
    EXPECT_TRUE(std::filesystem::exists(second_leftover)) << "the start without the lock removes nothing";

    // A separate machine, because on the first one the claim is already held and the start would
    // end early instead of running without the lock.
    Machine unlockable;
    unlockable.instances.fail_claims_for_testing(core::Error::from_syscall("flock", ENOLCK));
    auto const unlocked_leftover = leave(unlockable);
    Start third(unlockable);
    third.run_on(unlockable);
    EXPECT_TRUE(third.shell_ran);
    EXPECT_TRUE(std::filesystem::exists(unlocked_leftover)) << "nor does a start that could not lock";
}

// The claim succeeds and only the endpoint for later requests fails. The run keeps its state and
// loses just the ability to be brought to the front, which it reports on standard error.
TEST(SingleInstance, AnEndpointThatCannotServeIsToldAndTheRunGoesOn)
{
    Machine machine;
    machine.instances.fail_serving_for_testing(core::Error::message("bind: Address in use"));
    Start start(machine);
    start.run_on(machine);
    EXPECT_TRUE(start.shell_ran);
    EXPECT_TRUE(start.state());
    EXPECT_EQ(start.printed, "Zorvane runs, but a second start cannot bring its window to the front: bind: Address in use\n");
}

}
}

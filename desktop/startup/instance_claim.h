// One instance per application-data directory: the start-up's decision.
//
// Two instances on one data directory each commit their own whole copy of
// the data, so the later commit drops the other's changes. `claim_instance`
// therefore runs in `run` before anything opens the repository or a window:
// the first start takes the directory's lock and runs; a start that finds
// it taken asks the holder to show its main window and ends (status 0, the
// line given here on standard error). Without an application-data
// directory nothing is shared (the repository stays closed and the working
// directories carry the process id), so every start runs and nothing is
// locked. When the lock can be neither taken nor found taken, the run goes
// on with the repository closed and the reason shown in its place, rather
// than risk the loss the lock is there to prevent; when that is because
// the directory cannot be written, the repository opens read-only instead
// (the data shown, every change refused), since a run that writes nothing
// cannot cause that loss.
//
// `claim_instance` runs on the thread that calls `run`; `serve_activation`
// in the setup hook, on the main thread.
#pragma once

#include "core/error.h"
#include "desktop/records/result.h"
#include "desktop/repository/repository_access.h"
#include "platform/single_instance.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace platform {
class Shell;
}

namespace desktop {

struct SingleInstanceOptions {
    // None: no lock is taken (tests that are not about it).
    platform::SingleInstance* service { nullptr };
    // The directory the shell keeps the data in, or why there is none.
    Result<std::filesystem::path, core::Error> app_data_dir { std::unexpected(core::Error::message("no application-data directory was given")) };
};

// What the claim hands the shell's setup hook.
struct InstanceSetup {
    std::shared_ptr<platform::ActivationListener> listener;
    // Set when the repository must stay closed (the reason, shown
    // instead) or read-only.
    RepositoryAccess repository_access;
};

struct ThisInstanceRuns {
    // To be held for the whole run; none when nothing was locked.
    std::unique_ptr<platform::InstanceLock> lock;
    InstanceSetup setup;
};

struct AnotherInstanceRuns {
    std::string line; // for standard error, without its newline
};

using InstanceDecision = std::variant<ThisInstanceRuns, AnotherInstanceRuns>;

InstanceDecision claim_instance(SingleInstanceOptions const& options);

// Prints the line and answers the exit status of a start that leaves the
// work to the running instance: 0.
int leave_to_the_other_instance(AnotherInstanceRuns const& other);

// Serves the listener for the life of the shell (it is kept in the managed
// state); each request shows and focuses the main window, on the main
// thread. A listener that cannot serve is told on standard error; the run
// goes on. Nothing when there is no listener.
void serve_activation(platform::Shell& app, std::shared_ptr<platform::ActivationListener> listener);

}

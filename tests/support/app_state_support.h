// Fixtures of the shell tests: a fake shell over scratch directories, and
// an AppState built the way the start-up builds it, on a repository in a
// scratch directory, without starting any process.
#pragma once

#include "desktop/config/launch_environment.h"
#include "desktop/repository/repository_file.h"
#include "desktop/startup/compose_app_state.h"
#include "desktop/state/app_state.h"
#include "platform/fake/fake_shell.h"
#include "support/file_contents.h"
#include "support/scratch_directory.h"
#include "support/scratch_shell_paths.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

namespace shell_test {

using test_support::read_file;
using test_support::write_file;

// An environment of its own: only the variables a test gives.
inline desktop::LaunchEnvironment launch_with(std::map<std::string, std::string> variables = {}, std::filesystem::path checkout = "/nonexistent-checkout")
{
    return {
        .environment = [variables = std::move(variables)](std::string_view name) -> std::optional<std::string> {
            auto found = variables.find(std::string(name));
            if (found == variables.end())
                return std::nullopt;
            return found->second;
        },
        .checkout_root = std::move(checkout),
    };
}

using test_support::paths_in;
using test_support::with_paths;

// A data file holding these settings (and nothing else) in `directory`.
inline void write_settings_file(std::filesystem::path const& directory, desktop::Settings settings)
{
    std::filesystem::create_directories(directory);
    desktop::RepositoryFile file;
    file.settings = std::move(settings);
    write_file(directory / desktop::kDataFileName, *desktop::write_repository_file(file));
}

struct Fixture {
    test_support::ScratchDirectory scratch;
    platform::FakeShell shell;

    explicit Fixture(platform::FakeShellOptions options = {})
        : shell(with_paths(std::move(options), scratch.path()))
    {
        std::filesystem::create_directories(scratch.path() / "tmp");
    }

    std::filesystem::path data_dir() const { return scratch.path() / "data" / "zorvane"; }

    // Built like the start-up does and handed to the shell.
    std::shared_ptr<desktop::AppState> start(desktop::LaunchEnvironment const& launch = launch_with())
    {
        auto state = desktop::compose_app_state(shell, launch);
        shell.managed_state().manage(state);
        return state;
    }
};

}

// The Xvfb shell test program: runs the real shell on the main thread and
// the tests on a driver thread, then closes the window "main" and checks
// that this alone ends the loop with exit status 0.
#include "platform_shell/xvfb/shell_harness.h"
#include "support/browser_processes.h"
#include "support/scratch_directory.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fmt/core.h>
#include <gtest/gtest.h>
#include <thread>

namespace {

// WebKit and GTK keep their data under the XDG directories; a test run
// must not touch the user's. Answers the scratch root (in the temporary
// directory), removed at the end.
std::filesystem::path use_scratch_directories()
{
    std::string pattern = (test_support::temporary_base() / "zorvane-shell-test-XXXXXX").string();
    char const* root = mkdtemp(pattern.data());
    if (root == nullptr)
        return {};
    for (auto const* variable : { "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR" }) {
        auto const directory = std::filesystem::path(root) / variable;
        std::filesystem::create_directories(directory);
        std::filesystem::permissions(directory, std::filesystem::perms::owner_all);
        setenv(variable, directory.c_str(), 1);
    }
    return root;
}

}

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    auto const scratch = use_scratch_directories();

    auto& harness = shell_test::Harness::get();
    auto config = harness.config();
    int tests_result = 1;
    std::atomic<bool> loop_ended { false };
    std::thread driver;
    config.setup = [&](platform::Shell&) {
        driver = std::thread([&] {
            tests_result = RUN_ALL_TESTS();
            // Closing "main" as a user would must end the loop by itself.
            harness.on_main([&] { gtk_window_close(harness.shell().gtk_window("main")); });
            if (!test_support::wait_until([&] { return loop_ended.load(); }))
                harness.shell().quit(3);
        });
    };

    auto shell = platform::GtkShell::create(std::move(config));
    if (!shell) {
        fmt::print(stderr, "cannot start the shell: {}\n", shell.error().text());
        return 1;
    }
    harness.attach(**shell);
    auto status = (*shell)->run();
    loop_ended = true;
    if (driver.joinable())
        driver.join();
    if (!scratch.empty()) {
        // The page processes live as long as this process and write their
        // storage until they end: ended first, they write nothing into the
        // removed directory.
        test_support::end_processes_mentioning((scratch / "").string(), test_support::ProcessText::Environment);
        std::error_code ignored;
        std::filesystem::remove_all(scratch, ignored);
    }
    if (!status) {
        fmt::print(stderr, "the shell failed: {}\n", status.error().text());
        return 1;
    }
    if (*status != 0)
        fmt::print(stderr, "closing the window \"main\" did not end the loop with status 0 (status {})\n", *status);
    return tests_result != 0 || *status != 0 ? 1 : 0;
}

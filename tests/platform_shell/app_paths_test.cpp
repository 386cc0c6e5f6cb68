// Where the application keeps its data, cache and resources.
#include "platform/app_paths.h"

#include <gtest/gtest.h>
#include <map>

namespace {

using Environment = std::map<std::string, std::string, std::less<>>;

// Resolves the directories from made-up surroundings, a map in place of the environment, a given
// password-database home and a fixed executable path, so the results do not depend on the machine.
// The table test compares whole sets of directories as text, and the next one takes away each
// source of a home to see the errors. The last test leaves this helper aside and asks the real
// process.
platform::AppPaths resolve(Environment environment, std::optional<std::string> password_home = "/home/from-passwd")
{
    // The functions hold copies of the map and the home, so they stay usable after this call has
    // returned.
    return platform::AppPaths::resolve({
        .environment = [environment](std::string_view name) -> std::optional<std::string> {
            // A variable set to nothing comes back as an empty string and not as none. Treating
            // the two alike is left to the code under test.
            auto it = environment.find(name);
            return it == environment.end() ? std::nullopt : std::optional(it->second);
        },
        .fallback_home = [password_home] { return password_home; },
        .executable = [] { return platform::ErrorOr<std::filesystem::path>("/opt/zorvane/bin/Zorvane"); },
    });
}

// A failed lookup becomes text as well, so a mismatch prints the reason and no error is
// dereferenced.
std::string text(platform::ErrorOr<std::filesystem::path> const& path)
{
    return path ? path->string() : "error: " + path.error().text();
}

TEST(AppPaths, follow_the_xdg_variables_with_their_defaults)
{
    struct Case {
        char const* name;
        Environment environment;
        char const* data;
        char const* cache;
        char const* temp;
    };
    // The application's own folder name is added to the data directory only; the cache directory
    // is the base itself. With XDG_DATA_HOME at /scratch/data and XDG_CACHE_HOME at /scratch/cache
    // the results are /scratch/data/zorvane and /scratch/cache.
    Case const cases[] = {
        { "defaults under HOME", { { "HOME", "/home/ada" } }, "/home/ada/.local/share/zorvane", "/home/ada/.cache", "/tmp" },
        { "XDG variables", { { "HOME", "/home/ada" }, { "XDG_DATA_HOME", "/scratch/data" }, { "XDG_CACHE_HOME", "/scratch/cache" }, { "TMPDIR", "/scratch/tmp" } },
            "/scratch/data/zorvane", "/scratch/cache", "/scratch/tmp" },
        { "empty XDG variables are unset", { { "HOME", "/home/ada" }, { "XDG_DATA_HOME", "" }, { "XDG_CACHE_HOME", "" }, { "TMPDIR", "" } },
            "/home/ada/.local/share/zorvane", "/home/ada/.cache", "/tmp" },
        { "relative XDG variables are ignored", { { "HOME", "/home/ada" }, { "XDG_DATA_HOME", "data" }, { "XDG_CACHE_HOME", "./cache" } },
            "/home/ada/.local/share/zorvane", "/home/ada/.cache", "/tmp" },
        { "no HOME: the password database", {}, "/home/from-passwd/.local/share/zorvane", "/home/from-passwd/.cache", "/tmp" },
        { "a relative HOME is no home", { { "HOME", "ada" } }, "/home/from-passwd/.local/share/zorvane", "/home/from-passwd/.cache", "/tmp" },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        auto const paths = resolve(test.environment);
        EXPECT_EQ(text(paths.app_data_dir()), test.data);
        EXPECT_EQ(text(paths.cache_dir()), test.cache);
        EXPECT_EQ(paths.temp_dir(), test.temp);
        // The folder of the fixed executable path, the same for every case because no variable has
        // a say in it.
        EXPECT_EQ(text(paths.resource_dir()), "/opt/zorvane/bin");
    }
}

TEST(AppPaths, without_any_home_the_directories_are_errors_that_say_why)
{
    auto const paths = resolve({}, std::nullopt);
    ASSERT_FALSE(paths.app_data_dir());
    EXPECT_EQ(paths.app_data_dir().error().text(), "the home directory is unknown ($HOME is not set)");
    EXPECT_FALSE(paths.cache_dir());
    // XDG_DATA_HOME alone is enough for the data directory.
    auto const with_data = resolve({ { "XDG_DATA_HOME", "/scratch/data" } }, std::nullopt);
    EXPECT_EQ(text(with_data.app_data_dir()), "/scratch/data/zorvane");
    // The cache directory has no variable of its own here and no home to fall back on, so it stays
    // an error while the data directory resolves.
    EXPECT_FALSE(with_data.cache_dir());
}

TEST(AppPaths, from_the_process_resources_sit_beside_this_executable)
{
    auto const paths = platform::AppPaths::from_process();
    ASSERT_TRUE(paths.resource_dir());
    // Ties the test to the name of its own program: renaming the binary makes this fail.
    EXPECT_TRUE(std::filesystem::exists(*paths.resource_dir() / "platform_shell_tests"));
}

}

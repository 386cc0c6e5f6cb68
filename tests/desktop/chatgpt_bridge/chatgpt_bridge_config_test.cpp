#include "desktop/chatgpt_bridge/browser_discovery.h"
#include "desktop/chatgpt_bridge/chatgpt_bridge_config.h"

#include "support/file_contents.h"
#include "support/scratch_directory.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include <sys/stat.h>

namespace desktop {
namespace {

using Variables = std::map<std::string, std::string>;

platform::EnvironmentLookup environment_of(Variables variables)
{
    return [variables = std::move(variables)](std::string_view name) -> std::optional<std::string> {
        auto found = variables.find(std::string(name));
        if (found == variables.end())
            return std::nullopt;
        return found->second;
    };
}

ChatGptBridgeConfig config_with(Variables variables, std::filesystem::path profile = "/nonexistent/zorvane/chatgpt-browser-profile")
{
    return ChatGptBridgeConfig::from_environment(std::move(profile), std::nullopt, false, environment_of(std::move(variables)));
}

struct NumberCase {
    char const* variable;
    char const* value; // nullptr: unset
    std::uint64_t expected;
};

TEST(ChatGptBridgeConfig, NumbersAreReadRawAndClamped)
{
    NumberCase const cases[] = {
        { "ZORVANE_CHATGPT_TIMEOUT_SECONDS", nullptr, 20 },
        { "ZORVANE_CHATGPT_TIMEOUT_SECONDS", "3", 5 },
        { "ZORVANE_CHATGPT_TIMEOUT_SECONDS", "500", 120 },
        { "ZORVANE_CHATGPT_TIMEOUT_SECONDS", " 30", 20 },
        { "ZORVANE_CHATGPT_TIMEOUT_SECONDS", "30 ", 20 },
        { "ZORVANE_CHATGPT_TIMEOUT_SECONDS", "+30", 30 },
        { "ZORVANE_CHATGPT_TIMEOUT_SECONDS", "-30", 20 },
        { "ZORVANE_CHATGPT_TIMEOUT_SECONDS", "99999999999999999999999", 20 },
        { "ZORVANE_CHATGPT_DEBUG_PORT", nullptr, 53911 },
        { "ZORVANE_CHATGPT_DEBUG_PORT", "0", 53911 },
        { "ZORVANE_CHATGPT_DEBUG_PORT", "65536", 53911 },
        { "ZORVANE_CHATGPT_DEBUG_PORT", "abc", 53911 },
        { "ZORVANE_CHATGPT_DEBUG_PORT", "65535", 65535 },
        { "ZORVANE_CHATGPT_DEBUG_PORT", "+9222", 9222 },
        { "ZORVANE_CHATGPT_CONVERSATION_MAX_TURNS", "0", 1 },
        { "ZORVANE_CHATGPT_CONVERSATION_MAX_TURNS", "1000", 100 },
        { "ZORVANE_CHATGPT_CONVERSATION_MAX_TURNS", "4294967296", 20 },
        { "ZORVANE_CHATGPT_CONVERSATION_MAX_TURNS", "7", 7 },
        { "ZORVANE_CHATGPT_CONVERSATION_TTL_MINUTES", "1", 5 * 60 },
        { "ZORVANE_CHATGPT_CONVERSATION_TTL_MINUTES", "1000", 240 * 60 },
        { "ZORVANE_CHATGPT_CONVERSATION_TTL_MINUTES", "", 30 * 60 },
    };
    for (auto const& c : cases) {
        Variables variables;
        if (c.value)
            variables[c.variable] = c.value;
        auto const config = config_with(variables);
        std::string_view const variable = c.variable;
        std::uint64_t got = 0;
        if (variable == "ZORVANE_CHATGPT_TIMEOUT_SECONDS")
            got = config.timeout.count();
        else if (variable == "ZORVANE_CHATGPT_DEBUG_PORT")
            got = config.debug_port;
        else if (variable == "ZORVANE_CHATGPT_CONVERSATION_MAX_TURNS")
            got = config.max_conversation_turns;
        else
            got = config.conversation_ttl.count();
        EXPECT_EQ(got, c.expected) << c.variable << "=" << (c.value ? c.value : "(unset)");
        if (variable == "ZORVANE_CHATGPT_DEBUG_PORT") {
            EXPECT_EQ(configured_debug_port(environment_of(variables)), c.expected);
        }
    }
}

TEST(ChatGptBridgeConfig, KeepsWhatTheCallerPassesAndTheBrowserOverride)
{
    auto const config = ChatGptBridgeConfig::from_environment("/data/chatgpt-browser-profile", "/rt/current/chrome-linux64/chrome", true,
        environment_of({ { "ZORVANE_BROWSER_PATH", "/opt/\xff/chrome" } }));
    EXPECT_EQ(config.profile_dir, "/data/chatgpt-browser-profile");
    EXPECT_EQ(config.managed_browser, std::filesystem::path("/rt/current/chrome-linux64/chrome"));
    EXPECT_TRUE(config.debug);
    EXPECT_EQ(config.browser_override, std::filesystem::path("/opt/\xff/chrome"));
    EXPECT_EQ(config.site.host, "chatgpt.com");
    EXPECT_EQ(config.site.home_url, "https://chatgpt.com/");
    EXPECT_EQ(config.system_browsers, (std::vector<std::filesystem::path> { "/usr/bin/google-chrome", "/usr/bin/chromium", "/usr/bin/microsoft-edge" }));
    EXPECT_EQ(config.version_run_limit, std::chrono::seconds(10));
}

struct ProjectCase {
    char const* name;
    std::string raw;
    std::optional<std::string> expected;
};

TEST(ChatGptBridgeConfig, AProjectAddressIsTrimmedAndMustBeAProjectOfTheSite)
{
    std::string const project = "https://chatgpt.com/g/g-p-67a1b2c3d4-zorvane/project";
    ProjectCase const cases[] = {
        { "as it is", project, project },
        { "trailing slashes and blanks", "  " + project + "///\n", project },
        { "a leading full-width space is white space too", "\u3000" + project, project },
        { "no final /project", "https://chatgpt.com/g/g-p-67a1b2c3d4-zorvane", std::nullopt },
        { "another host", "https://chat.example.com/g/g-p-67a1b2c3d4-zorvane/project", std::nullopt },
        { "plain http", "http://chatgpt.com/g/g-p-67a1b2c3d4-zorvane/project", std::nullopt },
        { "letter case matters", "https://ChatGPT.com/g/g-p-67a1b2c3d4-zorvane/project", std::nullopt },
        { "not a project path", "https://chatgpt.com/c/12345/project", std::nullopt },
        { "only slashes", "///", std::nullopt },
    };
    for (auto const& c : cases) {
        EXPECT_EQ(config_with({ { "ZORVANE_CHATGPT_PROJECT_URL", c.raw } }).project_url, c.expected) << c.name;
        EXPECT_EQ(accepted_project_url(c.raw, "chatgpt.com"), c.expected) << c.name;
    }
}

TEST(ChatGptBridgeConfig, TheProjectFileBesideTheProfileStandsInForAMissingVariable)
{
    test_support::ScratchDirectory scratch;
    auto const profile = scratch.path() / "chatgpt-browser-profile";
    std::string const project = "https://chatgpt.com/g/g-p-abc/project";
    EXPECT_EQ(config_with({}, profile).project_url, std::nullopt) << "no file";

    test_support::write_file(scratch.path() / "chatgpt-project-url.txt", project + "/\n");
    EXPECT_EQ(config_with({}, profile).project_url, project);
    EXPECT_EQ(config_with({ { "ZORVANE_CHATGPT_PROJECT_URL", "https://chatgpt.com/other" } }, profile).project_url, std::nullopt)
        << "a set variable wins over the file, even when it is refused";
    EXPECT_EQ(config_with({ { "ZORVANE_CHATGPT_PROJECT_URL", "https://chatgpt.com/g/g-p-\xff/project" } }, profile).project_url, std::nullopt)
        << "a variable that is not text does not fall back to the file";

    test_support::write_file(scratch.path() / "chatgpt-project-url.txt", "https://chatgpt.com/g/g-p-\xff/project");
    EXPECT_EQ(config_with({}, profile).project_url, std::nullopt) << "a file that is not text";
}

TEST(ChatGptBridgeConfig, TheSiteIsTheRealOneUnlessAnHttpsOrLoopbackHomeAddressIsGiven)
{
    struct Case {
        char const* value; // nullptr: unset
        char const* host;
        char const* home;
    };
    for (auto const& c : std::initializer_list<Case> {
             { nullptr, "chatgpt.com", "https://chatgpt.com/" },
             { "https://chat.example.org/", "chat.example.org", "https://chat.example.org/" },
             { "https://chat.example.org", "chat.example.org", "https://chat.example.org/" },
             { "http://127.0.0.1:8123/", "127.0.0.1:8123", "http://127.0.0.1:8123/" },
             { "http://localhost:8123", "localhost:8123", "http://localhost:8123/" },
             { "http://chat.example.org/", "chatgpt.com", "https://chatgpt.com/" },
             { "https://chat.example.org/c/abc", "chatgpt.com", "https://chatgpt.com/" },
             { "https://user@chat.example.org/", "chatgpt.com", "https://chatgpt.com/" },
             { "https://chat.example.org:99999/", "chatgpt.com", "https://chatgpt.com/" },
             { "ftp://127.0.0.1/", "chatgpt.com", "https://chatgpt.com/" },
             { "https:///", "chatgpt.com", "https://chatgpt.com/" },
         }) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        auto const config = config_with(c.value ? Variables { { "ZORVANE_CHATGPT_SITE_URL", c.value } } : Variables {});
        EXPECT_EQ(config.site.host, c.host);
        EXPECT_EQ(config.site.home_url, c.home);
    }
    // A project address belongs to the site given.
    auto const config = config_with({ { "ZORVANE_CHATGPT_SITE_URL", "https://chat.example.org/" },
        { "ZORVANE_CHATGPT_PROJECT_URL", "https://chat.example.org/g/g-p-abc/project" } });
    EXPECT_EQ(config.project_url, "https://chat.example.org/g/g-p-abc/project");
}

TEST(ParentDirectory, RootsAndEmptyPathsHaveNone)
{
    EXPECT_EQ(parent_directory("/a/b"), std::filesystem::path("/a"));
    EXPECT_EQ(parent_directory("b"), std::filesystem::path(""));
    EXPECT_EQ(parent_directory("/"), std::nullopt);
    EXPECT_EQ(parent_directory(""), std::nullopt);
}

class BrowserDiscovery : public ::testing::Test {
protected:
    std::filesystem::path make_file(std::string const& name)
    {
        auto const path = scratch.path() / name;
        std::filesystem::create_directories(path.parent_path());
        test_support::write_file(path, "#!/bin/sh\n");
        return path;
    }

    ChatGptBridgeConfig config_for(std::optional<std::filesystem::path> override_path, std::optional<std::filesystem::path> managed,
        std::vector<std::filesystem::path> system)
    {
        ChatGptBridgeConfig config;
        config.profile_dir = scratch.path() / "data" / "chatgpt-browser-profile";
        config.browser_override = std::move(override_path);
        config.managed_browser = std::move(managed);
        config.system_browsers = std::move(system);
        return config;
    }

    test_support::ScratchDirectory scratch;
};

TEST_F(BrowserDiscovery, TheOverrideThenTheManagedBrowserThenTheSystemBrowsers)
{
    auto const named = make_file("named/chrome");
    auto const managed = make_file("runtime/current/chrome-linux64/chrome");
    auto const second_system = make_file("usr/bin/chromium");
    auto const link = scratch.path() / "link-to-named";
    std::filesystem::create_symlink(named, link);
    auto const missing = scratch.path() / "missing";
    std::vector<std::filesystem::path> const system { scratch.path() / "usr/bin/google-chrome", second_system };

    EXPECT_EQ(find_browser_executable(config_for(named, managed, system)), named);
    EXPECT_EQ(find_browser_executable(config_for(link, managed, system)), link) << "symbolic links are followed";
    EXPECT_EQ(find_browser_executable(config_for(scratch.path() / "named", managed, system)), managed) << "a directory is no browser";
    EXPECT_EQ(find_browser_executable(config_for(missing, managed, system)), managed);
    EXPECT_EQ(find_browser_executable(config_for(missing, missing, system)), second_system);
    EXPECT_EQ(find_browser_executable(config_for(std::nullopt, std::nullopt, {})), std::nullopt);
}

TEST_F(BrowserDiscovery, TheManagedBrowserRunsWithTheIsolatedProfile)
{
    auto const managed = make_file("runtime/current/chrome-linux64/chrome");
    auto const config = config_for(std::nullopt, managed, {});
    EXPECT_TRUE(is_managed_browser(config, scratch.path() / "runtime" / "current" / "chrome-linux64" / "chrome"));
    EXPECT_TRUE(is_managed_browser(config, scratch.path() / "runtime//current/chrome-linux64/chrome"));
    EXPECT_FALSE(is_managed_browser(config, "/usr/bin/chromium"));
    EXPECT_FALSE(is_managed_browser(config_for(std::nullopt, std::nullopt, {}), managed));

    EXPECT_EQ(browser_profile_dir(config, managed), scratch.path() / "data" / "chatgpt-browser-profile-isolated-v1");
    EXPECT_EQ(browser_profile_dir(config, "/usr/bin/chromium"), scratch.path() / "data" / "chatgpt-browser-profile");
    auto bare = config;
    bare.profile_dir = "chatgpt-browser-profile";
    EXPECT_EQ(browser_profile_dir(bare, managed), "chatgpt-browser-profile-isolated-v1");
}

TEST_F(BrowserDiscovery, TheSystemSearchTakesTheVariableOfTheEnvironment)
{
    auto const named = make_file("named/chrome");
    EXPECT_EQ(find_system_browser_executable(environment_of({ { "ZORVANE_BROWSER_PATH", named.string() } })), named);
    auto const fallback = find_system_browser_executable(environment_of({ { "ZORVANE_BROWSER_PATH", scratch.path().string() } }));
    EXPECT_EQ(fallback, find_system_browser_executable_without_override());
}

}
}

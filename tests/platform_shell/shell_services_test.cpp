// The small services around the shell: the managed state, the file
// dialog's filter patterns and the URL opener.
#include "platform/linux/gtk_file_dialog.h"
#include "platform/linux/xdg_url_opener.h"
#include "platform/shell_managed_state.h"
#include "support/file_contents.h"
#include "support/scratch_directory.h"
#include "support/wait_until.h"

#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <thread>

namespace {

struct AppStateStandIn {
    int value { 0 };
};

TEST(ManagedState, hands_out_what_was_handed_over_once_per_type)
{
    platform::ManagedState state;
    EXPECT_EQ(state.get<AppStateStandIn>(), nullptr);
    EXPECT_TRUE(state.manage(std::make_shared<AppStateStandIn>(AppStateStandIn { 7 })));
    EXPECT_FALSE(state.manage(std::make_shared<AppStateStandIn>(AppStateStandIn { 8 })));
    ASSERT_NE(state.get<AppStateStandIn>(), nullptr);
    EXPECT_EQ(state.get<AppStateStandIn>()->value, 7);
    EXPECT_EQ(state.get<int>(), nullptr);
    EXPECT_EQ(platform::ManagedState::missing_text("state", "run_self_test"),
        "state not managed for parameter `state` of command `run_self_test`: the application has not handed it to the shell");
}

// As the shell goes: the command lanes, registered last, end first, and
// the thread their end waits for still finds the application's state; the
// state and the services registered before it follow, newest first.
struct Ending {
    Ending(std::vector<std::string>& log, std::string name)
        : log(log)
        , name(std::move(name))
    {
    }
    Ending(Ending const&) = delete;
    ~Ending() { log.push_back(name); }
    std::vector<std::string>& log;
    std::string name;
};
struct ServiceStandIn : Ending {
    using Ending::Ending;
};
struct StateStandIn : Ending {
    StateStandIn(std::vector<std::string>& log, int value)
        : Ending(log, "state")
        , value(value)
    {
    }
    int value;
};
struct LanesStandIn {
    LanesStandIn(platform::ManagedState& managed, std::vector<std::string>& log)
        : managed(managed)
        , log(log)
    {
    }
    LanesStandIn(LanesStandIn const&) = delete;
    ~LanesStandIn()
    {
        std::string seen = "no state";
        std::thread running([&] {
            if (auto state = managed.get<StateStandIn>())
                seen = "state " + std::to_string(state->value);
        });
        running.join();
        log.push_back("lanes saw " + seen + (managed.get<LanesStandIn>() == nullptr ? ", not themselves" : ", themselves"));
    }
    platform::ManagedState& managed;
    std::vector<std::string>& log;
};

TEST(ManagedState, goes_newest_first_and_what_goes_can_still_look_up_the_older)
{
    std::vector<std::string> log;
    {
        platform::ManagedState managed;
        ASSERT_TRUE(managed.manage(std::make_shared<ServiceStandIn>(log, "service")));
        ASSERT_TRUE(managed.manage(std::make_shared<StateStandIn>(log, 7)));
        ASSERT_TRUE(managed.manage(std::make_shared<LanesStandIn>(managed, log)));
    }
    EXPECT_THAT(log, testing::ElementsAre("lanes saw state 7, not themselves", "state", "service"));
}

TEST(FileFilterPatterns, match_each_extension_in_lower_and_upper_case)
{
    EXPECT_THAT(platform::file_filter_patterns({ .name = "音频", .extensions = { "wav", "MP3", "m4a" } }),
        testing::ElementsAre("*.wav", "*.WAV", "*.mp3", "*.MP3", "*.m4a", "*.M4A"));
    EXPECT_THAT(platform::file_filter_patterns({ .name = "词典", .extensions = { "txt", "TXT" } }), testing::ElementsAre("*.txt", "*.TXT"));
}

TEST(WebAddress, only_http_and_https)
{
    struct Case {
        char const* url;
        bool web;
    };
    Case const cases[] = {
        { "https://www.google.com/chrome/", true },
        { "HTTP://example.com", true },
        { "https://", false },
        { "file:///etc/passwd", false },
        { "x-apple.systempreferences:com.apple.Keyboard-Settings.extension", false },
        { "--help", false },
        { "", false },
    };
    for (auto const& [url, web] : cases) {
        SCOPED_TRACE(url);
        EXPECT_EQ(platform::is_web_address(url), web);
    }
}

class XdgUrlOpenerTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_root.empty());
        m_script = m_root / "xdg-open";
        std::ofstream(m_script) << "#!/bin/sh\nprintf '%s|' \"$@\" > \"" << (m_root / "arguments").string() << ".tmp\"\n"
                                << "mv \"" << (m_root / "arguments").string() << ".tmp\" \"" << (m_root / "arguments").string() << "\"\n";
        std::filesystem::permissions(m_script, std::filesystem::perms::owner_all);
    }

    std::optional<std::string> arguments_seen()
    {
        std::optional<std::string> text;
        (void)test_support::wait_until([&] {
            text = test_support::read_file(m_root / "arguments");
            return text.has_value();
        });
        return text;
    }

    test_support::ScratchDirectory m_scratch;
    std::filesystem::path m_root { m_scratch.path() };
    std::filesystem::path m_script;
};

TEST_F(XdgUrlOpenerTest, hands_the_address_as_one_argument)
{
    platform::XdgUrlOpener opener(m_script.string());
    ASSERT_TRUE(opener.open_url("https://www.google.com/chrome/?a=1&b=two words"));
    EXPECT_EQ(arguments_seen(), "https://www.google.com/chrome/?a=1&b=two words|");
}

TEST_F(XdgUrlOpenerTest, refuses_what_is_not_a_web_address_and_reports_a_missing_opener)
{
    platform::XdgUrlOpener opener(m_script.string());
    auto refused = opener.open_url("--help");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), "not a web address: --help");

    platform::XdgUrlOpener missing((m_root / "no-such-opener").string());
    auto failed = missing.open_url("https://example.com/");
    ASSERT_FALSE(failed);
    EXPECT_THAT(failed.error().text(), testing::HasSubstr("no-such-opener"));
}

}

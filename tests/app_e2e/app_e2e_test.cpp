// The real binary, started as the user starts it, on the private display
// this test binary runs on.
#include "app_process.h"
#include "support/scratch_directory.h"
#include "window_close.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace app_e2e {
namespace {

constexpr auto kStartDeadline = std::chrono::seconds(90);

// XDG directories of its own, so the run never touches the user's data.
class ScratchHome {
public:
    ScratchHome()
    {
        ::setenv("XDG_DATA_HOME", m_scratch.file("data").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", m_scratch.file("cache").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", m_scratch.file("config").c_str(), 1);
    }
    std::filesystem::path const& path() const { return m_scratch.path(); }

private:
    test_support::ScratchDirectory m_scratch;
};

TEST(AppEndToEnd, BothPagesGetTheirFirstStatusAndClosingTheMainWindowEndsWithStatusZero)
{
    ScratchHome home;
    auto app = AppProcess::start(ZORVANE_APP_BINARY);
    ASSERT_TRUE(app) << app.error().text();

    // Each page asks for the status first thing; the answer is the first
    // status it holds (events sent before a page listens do not reach it).
    EXPECT_TRUE(app->wait_for_line("zorvane: main get_status answered", kStartDeadline)) << app->output();
    EXPECT_TRUE(app->wait_for_line("zorvane: overlay get_status answered", kStartDeadline)) << app->output();
    EXPECT_TRUE(std::filesystem::is_directory(home.path() / "data" / "zorvane" / "refiner-sandbox"));

    ASSERT_TRUE(close_window_titled("Zorvane｜本地语音工作台"));
    app->drain(kStartDeadline);
    auto status = app->child().wait();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code(), 0) << status->text() << "\n" << app->output();
}

TEST(AppEndToEnd, WithoutADisplayTheBinaryEndsWith101)
{
    ScratchHome home;
    std::string const display = std::getenv("DISPLAY") != nullptr ? std::getenv("DISPLAY") : "";
    ::unsetenv("DISPLAY");
    auto app = AppProcess::start(ZORVANE_APP_BINARY);
    if (!display.empty())
        ::setenv("DISPLAY", display.c_str(), 1);
    ASSERT_TRUE(app) << app.error().text();
    auto const& output = app->drain(kStartDeadline);
    auto status = app->child().wait();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code(), 101) << status->text();
    EXPECT_NE(output.find("error while running Zorvane desktop application"), std::string::npos) << output;
}

}
}

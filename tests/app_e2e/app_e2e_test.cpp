// The real binary, started as the user starts it, on the private display
// this test binary runs on.
#include "app_process.h"
#include "keyboard.h"
#include "report_on_failure.h"
#include "support/file_contents.h"
#include "support/scratch_home.h"
#include "x11_windows.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace app_e2e {
namespace {

constexpr auto kStartDeadline = std::chrono::seconds(90);
constexpr auto kStepDeadline = std::chrono::seconds(30);
constexpr char const* kMainTitle = "Zorvane｜本地语音工作台";

// Closing the main window is how the user quits: the program ends with 0.
void close_main_window_and_expect_status_zero(AppProcess& app)
{
    ASSERT_TRUE(close_window_titled(kMainTitle));
    app.drain(kStartDeadline);
    auto status = app.child().wait();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code(), 0) << status->text() << "\n" << app.output();
}

TEST(AppEndToEnd, BothPagesGetTheirFirstStatusAndClosingTheMainWindowEndsWithStatusZero)
{
    test_support::ScratchHome home;
    auto app = AppProcess::start(ZORVANE_APP_BINARY);
    ASSERT_TRUE(app) << app.error().text();
    ReportOnFailure report(*app, "the program");

    // Each page asks for the status first thing; the answer is the first
    // status it holds (events sent before a page listens do not reach it).
    EXPECT_TRUE(app->wait_for_line("zorvane: main get_status answered", kStartDeadline)) << app->output();
    EXPECT_TRUE(app->wait_for_line("zorvane: overlay get_status answered", kStartDeadline)) << app->output();
    EXPECT_TRUE(std::filesystem::is_directory(home.path() / "data" / "zorvane" / "refiner-sandbox"));

    close_main_window_and_expect_status_zero(*app);
}

// The first status event goes out before any page listens; a later one must
// reach both pages. The user adds a dictionary entry with the keyboard in the
// main window; its status event reaches the main page and the overlay's,
// which asked for nothing. (A shortcut press would be the route without the
// page, but in this build the dictation start it runs is not there yet and
// a failed start sends no status.)
TEST(AppEndToEnd, AStatusEventReachesBothPagesOnceTheyListen)
{
    test_support::ScratchHome home;
    auto app = AppProcess::start(ZORVANE_APP_BINARY, "commands,events");
    ASSERT_TRUE(app) << app.error().text();
    ReportOnFailure report(*app, "the program");

    // A page listens for status events right after its first `get_status`;
    // the main page then opens the transcription tab (no model yet), which
    // asks for the model status.
    ASSERT_TRUE(app->wait_for_line("zorvane: overlay get_status answered", kStartDeadline)) << app->output();
    ASSERT_TRUE(app->wait_for_line("zorvane: main get_model_status", kStartDeadline)) << app->output();
    EXPECT_EQ(app->output().find("received zorvane://status"), std::string::npos) << "no status was sent after the setup hook's";

    // Tab through the six tabs to 词典 and open it; then past 设置 and the
    // import button to the form: spoken text, replacement, Enter submits.
    ASSERT_TRUE(press_keys_in(kMainTitle, { "Tab", "Tab", "Tab", "Tab", "Tab", "Return" }));
    ASSERT_TRUE(app->wait_for_line("zorvane: main list_dictionary answered", kStepDeadline)) << app->output();
    ASSERT_TRUE(press_keys({ "Tab", "Tab", "Tab" }));
    ASSERT_TRUE(type_text("zorvane"));
    ASSERT_TRUE(press_keys({ "Tab" }));
    ASSERT_TRUE(type_text("Zorvane"));
    ASSERT_TRUE(press_keys({ "Return" }));

    EXPECT_TRUE(app->wait_for_line("zorvane: main add_dictionary_entry answered", kStepDeadline)) << app->output();
    EXPECT_TRUE(app->wait_for_line("zorvane: main received zorvane://status", kStepDeadline)) << app->output();
    EXPECT_TRUE(app->wait_for_line("zorvane: overlay received zorvane://status", kStepDeadline)) << app->output();
    auto const data = test_support::read_file(home.path() / "data" / "zorvane" / "zorvane-data.json").value_or("");
    EXPECT_NE(data.find(R"("spoken": "zorvane")"), std::string::npos) << data;

    close_main_window_and_expect_status_zero(*app);
}

TEST(AppEndToEnd, WithoutADisplayTheBinaryEndsWith101)
{
    test_support::ScratchHome home;
    std::string const display = std::getenv("DISPLAY") != nullptr ? std::getenv("DISPLAY") : "";
    ::unsetenv("DISPLAY");
    auto app = AppProcess::start(ZORVANE_APP_BINARY);
    if (!display.empty())
        ::setenv("DISPLAY", display.c_str(), 1);
    ASSERT_TRUE(app) << app.error().text();
    ReportOnFailure report(*app, "the program");
    auto const& output = app->drain(kStartDeadline);
    auto status = app->child().wait();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code(), 101) << status->text();
    EXPECT_NE(output.find("error while running Zorvane desktop application"), std::string::npos) << output;
}

}
}

// Two real processes of the binary on one data directory, on a private
// display with a window manager: the second start leaves the work to the
// first, which comes to the front, and no change of either is lost.
#include "app_process.h"
#include "keyboard.h"
#include "report_on_failure.h"
#include "support/file_contents.h"
#include "support/scratch_home.h"
#include "support/wait_until.h"
#include "support/window_manager.h"
#include "x11_windows.h"

#include <chrono>
#include <fmt/format.h>
#include <gtest/gtest.h>

namespace app_e2e {
namespace {

constexpr auto kStartDeadline = std::chrono::seconds(90);
constexpr auto kStepDeadline = std::chrono::seconds(30);
constexpr char const* kMainTitle = "Zorvane｜本地语音工作台";


// Types a dictionary entry into the focused spoken-text field and submits
// it; the form empties itself and keeps the focus in the replacement field.
void add_entry_from_spoken_field(AppProcess& app, std::string_view spoken, std::string_view replacement, std::size_t entries_so_far)
{
    ASSERT_TRUE(type_text(spoken));
    ASSERT_TRUE(press_keys({ "Tab" }));
    ASSERT_TRUE(type_text(replacement));
    ASSERT_TRUE(press_keys({ "Return" }));
    ASSERT_TRUE(app.wait_for_lines("zorvane: main add_dictionary_entry answered", entries_so_far + 1, kStepDeadline)) << app.output();
}

TEST(SingleInstanceEndToEnd, ASecondStartRaisesTheFirstAndEndsWithZeroAndNoChangeIsLost)
{
    test_support::WindowManager manager;
    test_support::ScratchHome home;
    auto first = AppProcess::start(ZORVANE_APP_BINARY);
    ASSERT_TRUE(first) << first.error().text();
    ReportOnFailure first_report(*first, "the first program");
    ASSERT_TRUE(first->wait_for_line("zorvane: overlay get_status answered", kStartDeadline)) << first->output();
    ASSERT_TRUE(first->wait_for_line("zorvane: main get_model_status", kStartDeadline)) << first->output();

    // A change before the second start: through the 词典 tab's form.
    ASSERT_TRUE(press_keys_in(kMainTitle, { "Tab", "Tab", "Tab", "Tab", "Tab", "Return" }));
    ASSERT_TRUE(first->wait_for_line("zorvane: main list_dictionary answered", kStepDeadline)) << first->output();
    ASSERT_TRUE(press_keys({ "Tab", "Tab", "Tab" }));
    add_entry_from_spoken_field(*first, "alpha", "Alpha", 0);

    // The user has put the window away.
    auto const main = find_window_titled(kMainTitle);
    ASSERT_TRUE(main);
    ASSERT_TRUE(minimise_window(*main));
    ASSERT_TRUE(test_support::wait_until([&] { return !is_viewable(*main); })) << "the window manager did not minimise the window";
    // The window manager moves the focus away on its own time.
    EXPECT_TRUE(test_support::wait_until([&] { return active_window() != main; })) << "the minimised window is still the active one";

    auto second = AppProcess::start(ZORVANE_APP_BINARY);
    ASSERT_TRUE(second) << second.error().text();
    ReportOnFailure second_report(*second, "the second program");
    auto const& said = second->drain(kStartDeadline);
    auto ended = second->child().wait();
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->code(), 0) << ended->text();
    EXPECT_EQ(said,
        fmt::format("Zorvane is already running with the data directory {}; it was asked to show its main window.\n", home.data_dir().string()))
        << "one line, and nothing else";

    EXPECT_TRUE(test_support::wait_until([&] { return is_viewable(*main) && active_window() == main; }))
        << "the first instance's main window is shown and active (active: " << active_window().value_or(0) << ", main: " << *main << ")";

    // A change through the first after the second start: the focus is
    // back in the form's replacement field.
    ASSERT_TRUE(press_keys({ "shift+Tab" }));
    add_entry_from_spoken_field(*first, "beta", "Beta", 1);

    auto const data = test_support::read_file(home.data_dir() / "zorvane-data.json").value_or("");
    EXPECT_NE(data.find(R"("spoken": "alpha")"), std::string::npos) << data;
    EXPECT_NE(data.find(R"("spoken": "beta")"), std::string::npos) << data;

    ASSERT_TRUE(close_window_titled(kMainTitle));
    first->drain(kStartDeadline);
    auto status = first->child().wait();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code(), 0) << status->text() << "\n" << first->output();
}

}
}

// Two starts of the application in one process, each under a home of its
// own, as the in-process tests run it: the pages of each start keep their
// storage (WebKit's data and cache) in that start's home. GLib reads the
// user directories once per process, so a web context left to WebKit's
// defaults writes into the home of the first start, after it was removed,
// and leaves it behind in the temporary directory.
// Google Test first: Xlib's macros (None, Bool, Status) would break its templates.
#include <gtest/gtest.h>

#include "support/in_process_app.h"
#include "support/scratch_home.h"
#include "support/wait_until.h"

#include <filesystem>

namespace {

using namespace std::chrono_literals;

void start_and_quit_once_the_page_is_up()
{
    auto status = test_support::run_app_driven_by([](platform::GtkShell& shell) { EXPECT_TRUE(test_support::wait_for_main_page(shell)); });
    EXPECT_EQ(status, 0);
}

TEST(PageStorageEndToEnd, EachStartKeepsItsPagesStorageInItsOwnHome)
{
    std::filesystem::path first_home;
    {
        test_support::ScratchHome home;
        ASSERT_FALSE(home.path().empty());
        first_home = home.path();
        start_and_quit_once_the_page_is_up();
    }
    ASSERT_FALSE(std::filesystem::exists(first_home));

    test_support::ScratchHome second;
    ASSERT_FALSE(second.path().empty());
    start_and_quit_once_the_page_is_up();
    // The network process writes its storage as it starts; wait for it to
    // appear in one home or the other.
    // WebKit names the storage after the program ("Zorvane").
    auto const own = second.path() / "data" / "Zorvane";
    ASSERT_TRUE(test_support::wait_until([&] {
        std::error_code ignored;
        return std::filesystem::exists(first_home, ignored) || std::filesystem::exists(own, ignored);
    }, 60s)) << "the second start's pages wrote no storage";
    EXPECT_FALSE(std::filesystem::exists(first_home)) << "the second start wrote into the first start's home";
    EXPECT_TRUE(std::filesystem::exists(own));
}

}

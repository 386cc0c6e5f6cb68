// A dictation of the application as `main` starts it whose history entry
// cannot be written: the data file is a symbolic link into a directory that
// does not exist. The user presses the shortcut, speaks and presses it
// again, with the stand-in worker and a private sound server whose
// microphone espeak-ng speaks into, and then reads what the window says:
// the entry must not be counted, and the reason must stand where the data
// file's warnings stand, in the status the page is given and asks for.
// Google Test first: Xlib's macros (None, Bool, Status) would break its templates.
#include <gtest/gtest.h>

#include "desktop/repository/repository_file.h"
#include "support/dictation_setup.h"
#include "support/file_contents.h"
#include "support/microphone_stream.h"
#include "support/page_driver.h"
#include "support/scratch_home.h"
#include "support/source_root.h"

#include <cstdlib>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

bool run(std::string const& command)
{
    return std::system(command.c_str()) == 0;
}

std::string text_of(test_support::PageDriver& page, std::string const& body)
{
    auto answer = page.ask(body);
    if (!answer)
        return "(the page failed: " + answer.error() + ")";
    return answer->is_string() ? answer->get<std::string>() : answer->dump();
}

// The status once the dictation has completed, as the page is answered.
constexpr char const* kCompletedStatus = R"JS(
for (let i = 0; i < 2400; i++) {
  const status = await window.__ZORVANE__.invoke("get_status", {});
  if (status.sessionState === "completed") return { history: status.historyCount, persistence: status.persistenceMessage, message: status.message };
  await new Promise((resolve) => setTimeout(resolve, 25));
}
throw new Error("the dictation never completed");
)JS";

// What the window shows once its warning line is there: the line and the
// history tab's badge.
constexpr char const* kShown = R"JS(
const warning = await until(() => document.querySelector(".data-warning"), "data warning");
const badge = document.querySelector('[data-tab="history"] .tab__badge');
return { warning: warning.textContent, badge: badge ? badge.textContent : null };
)JS";

TEST(UnsavedHistoryEndToEnd, ADictationIntoADataFileLinkThatLeadsNowhereIsNotCountedAndTheWindowSaysWhy)
{
    ASSERT_NE(std::getenv("ZORVANE_TEST_MIC_FIFO"), nullptr) << "run under tests/support/with-pulseaudio.sh";
    test_support::ScratchHome home;
    test_support::set_up_dictation_app(home, "今天天气很好");
    auto const data_file = home.data_dir() / desktop::kDataFileName;
    auto const nowhere = home.path() / "gone" / desktop::kDataFileName;
    fs::remove(data_file);
    fs::create_symlink(nowhere, data_file);
    // The defaults stand in for the settings, whose refiner is Codex: one
    // that is not installed leaves the text to the local rules at once.
    ::setenv("ZORVANE_CODEX_PATH", (home.path() / "no-codex").c_str(), 1);
    std::string const reason = "无法解析本地数据文件的符号链接 " + data_file.string() + "，文件未改动：No such file or directory";

    auto status = test_support::run_app_driven_by([&](platform::GtkShell& shell) {
        test_support::PageDriver page(shell);
        ASSERT_TRUE(page.wait_for_page()) << "the main page never listened for the status";
        ASSERT_TRUE(run("xdotool key ctrl+shift+space"));
        ASSERT_TRUE(test_support::wait_until(test_support::microphone_is_streaming)) << "the shortcut opened no microphone";
        EXPECT_TRUE(run(test_support::source_root().string() + "/tests/support/speak-into-mic.sh 'nothing is kept' >/dev/null"));
        ASSERT_TRUE(run("xdotool sleep 0.3 key ctrl+shift+space"));

        auto const completed = page.ask(kCompletedStatus);
        ASSERT_TRUE(completed) << completed.error();
        EXPECT_EQ((*completed)["history"], 0) << completed->dump();
        EXPECT_EQ((*completed)["persistence"], reason) << completed->dump();
        auto const message = (*completed)["message"].is_string() ? (*completed)["message"].get<std::string>() : completed->dump();
        EXPECT_NE(message.find("本地历史未保存：" + reason), std::string::npos) << message;

        auto const shown = page.ask(kShown);
        ASSERT_TRUE(shown) << shown.error();
        EXPECT_EQ((*shown)["badge"], nullptr) << shown->dump();
        EXPECT_EQ((*shown)["warning"].get<std::string>().find("本地数据提示：" + reason), 0u) << shown->dump();
        EXPECT_EQ(text_of(page, R"JS(return JSON.stringify(await window.__ZORVANE__.invoke("list_history", {}));)JS"), "[]");
    });
    ::unsetenv("ZORVANE_CODEX_PATH");
    EXPECT_EQ(status, 0);

    // Nothing was written anywhere: not through the link, not beside it.
    EXPECT_FALSE(fs::exists(nowhere.parent_path()));
    EXPECT_TRUE(fs::is_symlink(data_file));
    for (auto const& name : test_support::names_in(home.data_dir()))
        EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
}

}

// The ChatGPT refiner without a browser: what it finds, what it refuses
// before it takes its lock or starts anything, its poisoned lock, the
// debug switch, and the logout's removal of the login profiles. The
// browser side is in tests/chatgpt_refiner.
#include "desktop/refinement/chatgpt_web_refiner.h"

#include "core/tcp.h"
#include "support/scratch_directory.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace desktop {
namespace {

namespace fs = std::filesystem;

// Only the ending of an availability message. The test puts it after a browser prefix such as
// "已找到google-chrome；", choosing this text or the next by the row's debug value.
constexpr char const* kBackgroundMode = "整理时默认真正无窗口运行；无法识别浏览器版本时自动回退到后台兼容窗口。";
constexpr char const* kDebugMode = "当前为调试窗口模式，整理时会显示浏览器。";

// A port nothing listens on.
std::uint16_t unused_port()
{
    // Port 0 lets the system pick a free port. The listener lives only until the return, so the
    // number comes back with nobody listening on it; if the bind fails, port 1 stands in.
    auto listener = core::TcpListener::bind_loopback(0);
    return listener ? listener->port() : 1;
}

// The parents come first because an ofstream does not create directories. The single byte written
// has no meaning to the tests, which only look at whether the file exists.
void touch(fs::path const& path)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

class ChatGptRefiner : public ::testing::Test {
protected:
    // The profile sits one level down, under "data", so tests can place siblings beside it. The
    // browser list is emptied so that the result does not depend on what is installed on the test
    // machine. The profile directory itself is not created here.
    ChatGptBridgeConfig config() const
    {
        ChatGptBridgeConfig config;
        config.profile_dir = scratch.path() / "data" / "chatgpt-browser-profile";
        config.system_browsers.clear();
        config.debug_port = unused_port();
        return config;
    }

    // GoogleTest builds a new fixture for each test, so no test sees another's files. The refiners
    // are locals of the test bodies and are gone before this directory is.
    test_support::ScratchDirectory scratch;
};

TEST_F(ChatGptRefiner, AvailabilityNamesTheBrowserAndTheModeWithoutStartingAnything)
{
    // Both files are created without execute permission, so the rows that find them show that
    // existing at the listed path is enough for availability().
    auto const managed = scratch.path() / "runtime" / "current" / "chrome-linux64" / "chrome";
    auto const system = scratch.path() / "bin" / "google-chrome";
    touch(managed);
    touch(system);
    struct Case {
        char const* name;
        std::optional<fs::path> managed_browser;
        std::vector<fs::path> system_browsers;
        bool debug;
        char const* message;
        bool available;
    };
    // The second row lists paths that are never created, so a configured path alone does not
    // count. "managed first" offers both browsers and expects the managed one to be named.
    for (auto const& c : std::initializer_list<Case> {
             { "none", std::nullopt, {}, false, "未找到 Chrome、Chromium 或 Edge，无法使用 ChatGPT 对话整理。", false },
             { "none listed exists", scratch.path() / "missing", { scratch.path() / "bin" / "chromium" }, false, "未找到 Chrome、Chromium 或 Edge，无法使用 ChatGPT 对话整理。", false },
             { "system", std::nullopt, { system }, false, "已找到google-chrome；" },
             { "managed first", managed, { system }, false, "已找到Zorvane 内置 Chrome for Testing；" },
             { "debug", std::nullopt, { system }, true, "已找到google-chrome；" },
         }) {
        SCOPED_TRACE(c.name);
        auto cfg = config();
        cfg.managed_browser = c.managed_browser;
        cfg.system_browsers = c.system_browsers;
        cfg.debug = c.debug;
        ChatGptWebRefiner refiner(cfg, "GPT-5.5", "中");
        auto const availability = refiner.availability();
        // The failure sentence is complete in its row, while a success row holds only the first
        // half. The prefix "已找到" tells them apart: the "system" row expects its text plus
        // kBackgroundMode, the "debug" row the same text plus kDebugMode.
        bool const found = std::string_view(c.message).starts_with("已找到");
        EXPECT_EQ(availability.available, found);
        EXPECT_EQ(availability.message, found ? std::string(c.message) + (c.debug ? kDebugMode : kBackgroundMode) : c.message);
        // The first dereference reaches the guard, the arrow the state behind it. Declared after
        // the refiner, the guard is released before the refiner is destroyed at the end of the
        // round.
        auto bridge = refiner.bridge_for_testing().lock();
        EXPECT_FALSE((*bridge)->child);
    }
}

TEST_F(ChatGptRefiner, TheInputIsCheckedBeforeTheLockAndACancelBeforeAnyBrowser)
{
    ChatGptWebRefiner refiner(config(), "GPT-5.5", "中");
    std::string const at_limit(24000, 'a');
    // One character past the limit: 24001 characters of three UTF-8 bytes each, 72003 bytes in
    // all.
    std::string over_limit;
    for (int i = 0; i < 24001; ++i)
        over_limit += "字";
    // Says yes from the first call. A text error therefore proves that the text was checked before
    // the cancel, and the cancel error proves that the text had passed.
    auto const cancelled = [] { return true; };

    struct Case {
        char const* name;
        std::string text;
        RefinerError error;
    };
    // The blank row includes U+3000, the ideographic space, so blankness covers more than ASCII
    // whitespace. Exactly 24000 characters pass the length check and get as far as the cancel.
    for (auto const& c : std::initializer_list<Case> {
             { "blank", " \n\t\u3000\n ", RefinerError::invalid_text("不能整理空白识别结果。") },
             { "over the limit in characters", over_limit, RefinerError::invalid_text("文本超过 24000 字的单次整理上限") },
             { "at the limit", at_limit, RefinerError::engine("已取消本次 ChatGPT 整理。") },
         }) {
        SCOPED_TRACE(c.name);
        auto result = refiner.refine({ .cancelled = cancelled, .text = c.text, .language = "Chinese" });
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), c.error);
        EXPECT_FALSE(refiner.is_active_for_testing());
    }
    auto bridge = refiner.bridge_for_testing().lock();
    EXPECT_FALSE((*bridge)->child) << "no browser was started";

    // The input checks come before the lock.
    ChatGptWebRefiner poisoned(config(), "GPT-5.5", "中");
    poisoned.bridge_for_testing().poison_for_testing();
    // Had the lock been taken first, this would be the startup error that the next test expects
    // from a poisoned bridge.
    EXPECT_EQ(poisoned.refine({ .text = "  " }).error(), RefinerError::invalid_text("不能整理空白识别结果。"));
}

TEST_F(ChatGptRefiner, APoisonedBridgeLockIsReportedByEveryOperationThatAnswers)
{
    ChatGptWebRefiner refiner(config(), "GPT-5.5", "中");
    refiner.bridge_for_testing().poison_for_testing();
    auto const broken = RefinerError::startup("ChatGPT 对话桥接状态锁已损坏。");
    EXPECT_EQ(refiner.availability(), (RefinerAvailability { .message = "ChatGPT 对话桥接状态锁已损坏。", .available = false }));
    // The text must not be blank, or refine() would stop at its input check and never reach the
    // lock.
    EXPECT_EQ(refiner.refine({ .text = "你好" }).error(), broken);
    EXPECT_EQ(refiner.open_interactive().error(), broken);
    EXPECT_EQ(refiner.apply_chatgpt_profile(ChatGptModel::O3, ChatGptReasoningEffort::High).error(), broken);
    EXPECT_EQ(refiner.logout_chatgpt().error(), broken);
    // These two calls return nothing and so cannot report the broken lock; the test requires only
    // that they come back and that the refiner does not count as active.
    refiner.set_chatgpt_browser_debug(true);
    refiner.shutdown();
    EXPECT_FALSE(refiner.is_active_for_testing());
}

TEST_F(ChatGptRefiner, CancelWithoutARefinementContactsNothing)
{
    auto listener = core::TcpListener::bind_loopback(0);
    ASSERT_TRUE(listener);
    auto cfg = config();
    // Replaces the unused port with one that really listens; on the unused one an attempt to
    // connect would go unnoticed.
    cfg.debug_port = listener->port();
    ChatGptWebRefiner refiner(cfg, "GPT-5.5", "中");
    refiner.cancel_active();
    // A connection waiting to be accepted makes a listening socket readable, so no accept() is
    // needed. A poll() result of 0 means that 100 ms passed without one.
    pollfd pending { .fd = listener->fd(), .events = POLLIN, .revents = 0 };
    EXPECT_EQ(::poll(&pending, 1, 100), 0) << "nobody connected to the port";
}

TEST_F(ChatGptRefiner, TheDebugSwitchKeepsTheChoiceAndForgetsTheBrowserOnlyOnAChange)
{
    ChatGptWebRefiner refiner(config(), "GPT-5.5", "中");
    {
        // message_sent serves as a marker that is lost when the browser state is reset. The inner
        // block releases the guard before the setter runs, because the setter works on the same
        // state.
        auto bridge = refiner.bridge_for_testing().lock();
        (*bridge)->message_sent = true;
    }
    refiner.set_chatgpt_browser_debug(false);
    {
        auto bridge = refiner.bridge_for_testing().lock();
        EXPECT_TRUE((*bridge)->message_sent) << "the same choice changes nothing";
    }
    refiner.set_chatgpt_browser_debug(true);
    auto bridge = refiner.bridge_for_testing().lock();
    EXPECT_TRUE((*bridge)->config.debug);
    EXPECT_FALSE((*bridge)->message_sent) << "a new choice forgets the browser";
}

class LogoutProfiles : public ChatGptRefiner {
protected:
    // One file lies in a subdirectory and one at the top, so removing the profile has to work
    // through a tree.
    void fill(fs::path const& profile)
    {
        touch(profile / "Default" / "Cookies");
        touch(profile / "Local State");
    }
};

TEST_F(LogoutProfiles, BothProfilesGoWithEverythingInThemAndMissingOnesAreFine)
{
    auto cfg = config();
    // The refiner is never told this path. Logout has to derive it from the configured profile:
    // same parent directory, with "-isolated-v1" added to the name.
    auto const isolated = cfg.profile_dir.parent_path() / "chatgpt-browser-profile-isolated-v1";
    auto const neighbour = cfg.profile_dir.parent_path() / "zorvane-data.json";
    fill(cfg.profile_dir);
    fill(isolated);
    touch(neighbour);
    ChatGptWebRefiner refiner(cfg, "GPT-5.5", "中");

    auto logout = refiner.logout_chatgpt();
    ASSERT_TRUE(logout) << logout.error().display_text();
    EXPECT_EQ(logout->note, std::nullopt) << "nothing listened on the port";
    EXPECT_FALSE(fs::exists(cfg.profile_dir));
    EXPECT_FALSE(fs::exists(isolated));
    EXPECT_TRUE(fs::exists(neighbour)) << "only the profiles go";

    EXPECT_TRUE(refiner.logout_chatgpt()) << "a logout without profiles succeeds";
}

TEST_F(LogoutProfiles, OnlyTheProgramsOwnProfileNamesAreRemovedAndLinksAreNeverFollowed)
{
    auto const outside = scratch.path() / "someone-else";
    fill(outside);
    struct Case {
        char const* name;
        fs::path profile;
        std::string error;
    };
    // The link carries an accepted name, so the name check lets it through and only the refusal to
    // follow links protects the directory behind it.
    auto const linked = scratch.path() / "linked" / "chatgpt-browser-profile";
    fs::create_directories(linked.parent_path());
    fs::create_directory_symlink(outside, linked);
    // The first four rows fail on the path itself: the bare name is right but has no directory
    // part, and the prefix needs something after its last dash, as "4242" has further down. The
    // link row fails later, during removal, with the system's text for ELOOP.
    for (auto const& c : std::initializer_list<Case> {
             { "no parent", "/", "拒绝清除无效的 ChatGPT 登录目录。" },
             { "a bare name", "chatgpt-browser-profile", "拒绝清除无效的 ChatGPT 登录目录。" },
             { "another name", outside, "拒绝清除无效的 ChatGPT 登录目录。" },
             { "a prefix without a suffix", scratch.path() / "zorvane-chatgpt-profile-", "拒绝清除无效的 ChatGPT 登录目录。" },
             { "a link", linked, "无法清除 ChatGPT 专用登录资料（" + linked.string() + "）：Too many levels of symbolic links" },
         }) {
        SCOPED_TRACE(c.name);
        auto cfg = config();
        cfg.profile_dir = c.profile;
        ChatGptWebRefiner refiner(cfg, "GPT-5.5", "中");
        auto logout = refiner.logout_chatgpt();
        ASSERT_FALSE(logout);
        EXPECT_EQ(logout.error(), RefinerError::startup(c.error));
        // Checked after every row, as two of them lead to this directory, one by its own path and
        // one through the link.
        EXPECT_TRUE(fs::exists(outside / "Default" / "Cookies"));
    }

    // The fallback profile of a run without a data directory is the
    // program's own.
    auto cfg = config();
    cfg.profile_dir = scratch.path() / "zorvane-chatgpt-profile-4242";
    fill(cfg.profile_dir);
    ChatGptWebRefiner refiner(cfg, "GPT-5.5", "中");
    EXPECT_TRUE(refiner.logout_chatgpt());
    EXPECT_FALSE(fs::exists(cfg.profile_dir));
}

}
}

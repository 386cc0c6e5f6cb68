// What the runtime root holds and how the status words it: the check of
// the managed executable, the version file, the selected browser's label
// and the first message.
#include "core/json_writer.h"
#include "desktop/browser_runtime/browser_runtime_status.h"
#include "desktop/browser_runtime/runtime_check.h"
#include "support/file_contents.h"
#include "support/scratch_directory.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace desktop;

// The rows that expect success pass only where validate_runtime looks at this very path, so they
// hold for a platform whose package uses the linux64 layout.
fs::path executable_in(fs::path const& root)
{
    return root / "current" / "chrome-linux64" / "chrome";
}

TEST(ValidateRuntime, AcceptsOnlyANonEmptyRegularFileAtTheManagedPath)
{
    struct Case {
        char const* what;
        std::optional<std::string> content; // none: nothing there
        bool as_directory;
        bool through_link;
        std::expected<void, std::string> expected;
    };
    Case const cases[] = {
        { "missing", std::nullopt, false, false, std::unexpected(kRuntimeNotInstalledText) },
        { "empty file", "", false, false, std::unexpected(kRuntimeIncompleteText) },
        { "directory", std::nullopt, true, false, std::unexpected(kRuntimeIncompleteText) },
        { "file", "binary", false, false, {} },
        { "link to a file", "binary", false, true, {} },
    };
    for (auto const& c : cases) {
        test_support::ScratchDirectory scratch;
        auto const executable = executable_in(scratch.path());
        // The parent folders exist in the missing row too, so what is absent there is the
        // executable alone.
        fs::create_directories(executable.parent_path());
        if (c.as_directory)
            fs::create_directories(executable);
        // Tests for content being present, not non-empty: the empty file row still writes zero
        // bytes, which must come out as incomplete rather than not installed.
        if (c.content) {
            // For the link row the bytes go elsewhere and the managed path becomes a symlink to
            // them; success is expected, so the check has to judge what the link leads to.
            auto const target = c.through_link ? scratch.path() / "real" : executable;
            test_support::write_file(target, *c.content);
            if (c.through_link)
                fs::create_symlink(target, executable);
        }
        EXPECT_EQ(validate_runtime(scratch.path()), c.expected) << c.what;
    }
}

TEST(ValidateRuntime, FailsWithoutAPackageForThisPlatform)
{
    test_support::ScratchDirectory scratch;
    fs::create_directories(executable_in(scratch.path()).parent_path());
    test_support::write_file(executable_in(scratch.path()), "binary");
    // The file in place would pass the check for a supported package, so the cleared flag alone
    // has to cause the failure.
    BrowserPackage package = BrowserPackage::this_platform();
    package.supported = false;
    EXPECT_EQ(validate_runtime(scratch.path(), package), std::unexpected(std::string(kNoBrowserPathText)));
}

TEST(ReadInstalledVersion, TrimsAndRefusesBlankOrBrokenText)
{
    struct Case {
        std::optional<std::string> content;
        std::optional<std::string> expected;
    };
    // U+3000 is the ideographic space, so trimming must cover Unicode blanks and not ASCII alone.
    // The byte 0xFF cannot occur in UTF-8, which makes that row unreadable as text; its literal is
    // split because a hex escape would otherwise swallow the following 1.
    Case const cases[] = {
        { std::nullopt, std::nullopt },
        { "131.0.6778.85\n", "131.0.6778.85" },
        { " \t131.0.6778.85  \r\n", "131.0.6778.85" },
        { "\u3000131\u3000", "131" },
        { " \n\t ", std::nullopt },
        { "", std::nullopt },
        { "13\xff" "1", std::nullopt },
    };
    for (auto const& c : cases) {
        test_support::ScratchDirectory scratch;
        if (c.content)
            test_support::write_file(scratch.path() / "version.txt", *c.content);
        EXPECT_EQ(read_installed_version(scratch.path()), c.expected) << c.content.value_or("(none)");
    }
}

TEST(SelectedBrowserLabel, PrefersTheManagedBrowserThenTheSystemBrowsersName)
{
    EXPECT_EQ(selected_browser_label(true, fs::path("/usr/bin/chromium")), "Zorvane 内置 Chrome for Testing");
    EXPECT_EQ(selected_browser_label(false, fs::path("/Applications/Google Chrome.app/Contents/MacOS/Google Chrome")), "Google Chrome");
    // The label must be valid UTF-8, so the stray byte turns into U+FFFD, written as EF BF BD.
    // Both literals are split before the b, which is a hex digit and would join the escape.
    EXPECT_EQ(selected_browser_label(false, fs::path("/opt/\xff" "browser")), "\xEF\xBF\xBD" "browser");
    EXPECT_EQ(selected_browser_label(false, fs::path("/")), std::nullopt);
    EXPECT_EQ(selected_browser_label(false, std::nullopt), std::nullopt);
}

TEST(InitialMessage, TakesTheFirstMatchingRule)
{
    // The second flag is false, which on its own picks the next message, but the first flag is
    // looked at earlier.
    EXPECT_EQ(initial_message(true, false, true), "Zorvane 内置 Chrome for Testing 已就绪，将优先使用。");
    EXPECT_EQ(initial_message(false, false, true), "当前系统架构暂时没有可用的内置 Chromium 包。");
    EXPECT_EQ(initial_message(false, true, true), "当前可以使用系统浏览器；也可下载 Zorvane 专用 Chromium。");
    EXPECT_EQ(initial_message(false, true, false), "需要先下载 Zorvane 专用 Chromium，才能使用 ChatGPT 对话整理。");
}

TEST(BrowserRuntimeStatus, WritesItsKeysInOrderWithNulls)
{
    BrowserRuntimeStatus status { .message = "m", .installPath = "/root" };
    // Comparing the whole dump pins the key order and the defaults. Unset optionals appear as
    // null, except sequence, which has no key at all until it is set.
    EXPECT_EQ(status.to_json_value().dump(),
        R"({"phase":"notInstalled","installed":false,"supported":true,"systemBrowserAvailable":false,"downloadedBytes":0,"totalBytes":180000000,"bytesPerSecond":null,"message":"m","version":null,"selectedBrowser":null,"installPath":"/root"})");
    status.phase = BrowserRuntimePhase::Downloading;
    status.bytesPerSecond = 1.5;
    status.version = "131";
    EXPECT_EQ(status.to_json_value()["phase"], "downloading");
    EXPECT_EQ(status.to_json_value()["bytesPerSecond"], 1.5);
    EXPECT_EQ(status.to_json_value()["version"], "131");
}

TEST(BrowserRuntimeStatus, AStampedRecordWritesEveryValueThenTheMark)
{
    BrowserRuntimeStatus const status {
        .phase = BrowserRuntimePhase::Installing,
        .installed = true,
        .supported = false,
        .systemBrowserAvailable = true,
        .downloadedBytes = 3500,
        .totalBytes = 4096,
        .bytesPerSecond = 0.25,
        .message = "正在\"安装\"",
        .version = "140.0.1",
        .selectedBrowser = "Zorvane 内置 Chrome for Testing",
        .installPath = "/root/浏览器",
        .sequence = { 7 },
    };
    // The set mark adds its key after installPath. Quotes in the message come out escaped while
    // the Chinese text stays as plain UTF-8.
    EXPECT_EQ(core::json::write_compact(status.to_json_value()),
        R"({"phase":"installing","installed":true,"supported":false,"systemBrowserAvailable":true,"downloadedBytes":3500,"totalBytes":4096,"bytesPerSecond":0.25,"message":"正在\"安装\"","version":"140.0.1","selectedBrowser":"Zorvane 内置 Chrome for Testing","installPath":"/root/浏览器","sequence":7})");
    auto infinite = status;
    // JSON has no infinity, so the rate becomes null in the value itself, before it is written as
    // text.
    infinite.bytesPerSecond = std::numeric_limits<double>::infinity();
    EXPECT_TRUE(infinite.to_json_value()["bytesPerSecond"].is_null());
}

}

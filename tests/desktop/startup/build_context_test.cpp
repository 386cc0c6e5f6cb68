/*
 * Pins the configuration that build_context returns: product names and version, the two windows,
 * the content security policy, the default icon and the table of commands each window may call.
 * The tests pass nullptr as the argument, so the values checked here hold without it. The last
 * test covers the parsers for the version and the development address, including the input they
 * must refuse.
 */
#include "desktop/startup/build_context.h"
#include "desktop/commands/invoke_handler.h"

#include <gtest/gtest.h>

namespace desktop {
namespace {

using platform::ExecutionContext;

TEST(BuildContext, NamesVersionAndPackage)
{
    auto const context = build_context(nullptr);
    EXPECT_EQ(context.config.product_name, "Zorvane");
    EXPECT_EQ(context.config.main_binary_name, "Zorvane");
    EXPECT_EQ(context.config.version, "0.1.0");
    // The version exists as text in the config and as numbers in the package, and both have to
    // change together.
    EXPECT_EQ(context.package.version, (SemanticVersion { 0, 1, 0 }));
    EXPECT_EQ(context.package.name, "Zorvane");
    EXPECT_EQ(context.package.authors, "Zorvane");
    EXPECT_EQ(context.package.description, "Zorvane local voice workbench");
    EXPECT_EQ(context.package.package_name, "zorvane-desktop");
    // origin() leaves out the slash, which is the path. The same host and port appear in the
    // connect-src of the security policy, so a new port must be changed there too.
    EXPECT_EQ(context.config.development_url.origin(), "http://127.0.0.1:1420");
    EXPECT_EQ(context.config.development_url.path, "/");
    EXPECT_EQ(context.config.frontend_dist, "../dist");
    EXPECT_EQ(context.config.bundle_icons, (std::vector<std::string> { "icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico" }));
    EXPECT_TRUE(context.config.macos_private_api);
}

TEST(BuildContext, TheTwoWindows)
{
    auto const windows = build_context(nullptr).config.windows;
    ASSERT_EQ(windows.size(), 2U);
    auto const& main = windows[0];
    EXPECT_EQ(main.label, "main");
    EXPECT_EQ(main.page, "index.html");
    EXPECT_EQ(main.title, "Zorvane｜本地语音工作台");
    EXPECT_EQ(main.size, (platform::LogicalSize { 1120, 900 }));
    EXPECT_EQ(main.min_size, (platform::LogicalSize { 680, 680 }));
    // Joined with &&, so a single flag that is off fails the line; the refused flags below are
    // joined with || for the same reason.
    EXPECT_TRUE(main.resizable && main.decorations && main.shadow && main.visible && main.focus);
    EXPECT_FALSE(main.transparent || main.always_on_top || main.skip_taskbar);

    auto const& overlay = windows[1];
    EXPECT_EQ(overlay.label, "overlay");
    EXPECT_EQ(overlay.page, "index.html");
    EXPECT_EQ(overlay.title, "Zorvane 录音状态");
    EXPECT_EQ(overlay.size, (platform::LogicalSize { 430, 122 }));
    // min_size is optional, and the overlay has none. It also starts hidden and without focus,
    // unlike the main window.
    EXPECT_FALSE(overlay.min_size);
    EXPECT_TRUE(overlay.transparent && overlay.always_on_top && overlay.skip_taskbar);
    EXPECT_FALSE(overlay.resizable || overlay.decorations || overlay.shadow || overlay.visible || overlay.focus);
}

TEST(BuildContext, ContentSecurityPolicyOfNineDirectives)
{
    auto const policy = build_context(nullptr).config.content_security_policy;
    // Compared as one string, so the order of directives and the spacing count as well as the
    // sources.
    EXPECT_EQ(policy,
        "default-src 'self'; connect-src ipc: http://ipc.localhost http://127.0.0.1:1420 ws://127.0.0.1:1420; "
        "style-src 'self' 'unsafe-inline'; img-src 'self' data:; font-src 'self'; script-src 'self'; "
        "object-src 'none'; base-uri 'self'; frame-ancestors 'none'");
    EXPECT_EQ(policy.size(), 251U);
}

TEST(BuildContext, DefaultIconIsThirtyTwoSquareRgba)
{
    auto const context = build_context(nullptr);
    EXPECT_EQ(context.default_icon.width, 32);
    EXPECT_EQ(context.default_icon.height, 32);
    // 32 × 32 pixels of four bytes make 4096. The size is asserted first because the lines below
    // index into the data.
    ASSERT_EQ(context.default_icon.rgba.size(), 4096U);
    EXPECT_EQ(context.default_icon.rgba[3], 0) << "a transparent corner";
    // Row 16, column 16 is pixel 528, so its bytes begin at 2112 and its alpha is byte 2115.
    auto const centre = (16 * 32 + 16) * 4;
    EXPECT_EQ(context.default_icon.rgba[centre + 3], 255);
}

TEST(BuildContext, AccessTableGrantsEventsAndTheAppsCommandsToLocalPagesOfBothWindows)
{
    auto const access = build_context(nullptr).access;
    struct Case {
        std::string_view command;
        std::string_view window;
        ExecutionContext origin;
        bool allowed;
    };
    // The refused rows vary the window, the origin or the command. An unknown window or a remote
    // page is refused even for a command that is otherwise granted, and the window and
    // global-shortcut plugins are closed to local pages too.
    std::vector<Case> cases {
        { "plugin:event|listen", "main", ExecutionContext::Local, true },
        { "plugin:event|unlisten", "overlay", ExecutionContext::Local, true },
        { "plugin:event|listen", "settings", ExecutionContext::Local, false },
        { "plugin:event|listen", "main", ExecutionContext::Remote, false },
        { "plugin:window|set_size", "main", ExecutionContext::Local, false },
        { "plugin:window|show", "overlay", ExecutionContext::Local, false },
        { "plugin:global-shortcut|register", "main", ExecutionContext::Local, false },
        { "get_status", "other", ExecutionContext::Local, false },
        { "get_status", "main", ExecutionContext::Remote, false },
    };
    // The app's commands come from the handler's own list, so a new command without an access
    // grant for both windows fails here.
    for (auto name : command_names()) {
        cases.push_back({ name, "main", ExecutionContext::Local, true });
        cases.push_back({ name, "overlay", ExecutionContext::Local, true });
    }
    for (auto const& [command, window, origin, allowed] : cases)
        EXPECT_EQ(access.check(command, window, origin).has_value(), allowed) << command << " from " << window;
}

TEST(BuildContext, VersionAndAddressParsers)
{
    EXPECT_EQ(SemanticVersion::parse("12.3.45"), (SemanticVersion { 12, 3, 45 }));
    // A version is exactly three plain numbers: missing, extra or empty parts, signs and suffixes
    // are refused.
    for (auto const* bad : { "", "0.1", "0.1.0.1", "a.b.c", "0..1", "-1.0.0", "0.1.0-beta" })
        EXPECT_FALSE(SemanticVersion::parse(bad)) << bad;
    // The scheme is required, and a port must fit in 16 bits, so 99999 is refused.
    EXPECT_FALSE(DevelopmentUrl::parse("127.0.0.1:1420"));
    EXPECT_FALSE(DevelopmentUrl::parse("http://127.0.0.1:99999/"));
}

}
}

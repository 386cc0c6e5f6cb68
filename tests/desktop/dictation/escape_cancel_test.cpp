#include "desktop/dictation/escape_cancel.h"
#include "support/app_fixture.h"

#include <gtest/gtest.h>

namespace desktop {
namespace {

using Call = platform::FakeGlobalShortcuts::Call;
using Kind = platform::FakeGlobalShortcuts::CallKind;

TEST(EscapeCancel, EnablingTwiceRegistersOnceAndDisablingTwiceUnregistersOnce)
{
    app_test::AppFixture f;
    f.start();
    EXPECT_TRUE(enable_escape_cancel_shortcut(f.shell));
    EXPECT_TRUE(enable_escape_cancel_shortcut(f.shell));
    EXPECT_EQ(f.shortcuts->registered_for_testing(), (std::vector<std::string> { "Escape" }));
    disable_escape_cancel_shortcut(f.shell);
    disable_escape_cancel_shortcut(f.shell);
    auto const calls = f.shortcuts->calls_for_testing();
    EXPECT_EQ(std::ranges::count(calls, Kind::Register, &Call::kind), 1);
    EXPECT_EQ(std::ranges::count(calls, Kind::Unregister, &Call::kind), 1);
    EXPECT_TRUE(f.shortcuts->registered_for_testing().empty());
}

TEST(EscapeCancel, ARefusedRegistrationIsReportedAndEdgesReachTheCancel)
{
    app_test::AppFixture f;
    f.start();
    f.shortcuts->hold_by_other_client_for_testing("Escape");
    auto refused = enable_escape_cancel_shortcut(f.shell);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "无法启用 Esc 取消：这个组合键已被其他程序占用");

    app_test::AppFixture g;
    g.start();
    ASSERT_TRUE(enable_escape_cancel_shortcut(g.shell));
    // The cancel of this build answers that it is not there yet; the
    // handler only has to reach it without failing.
    EXPECT_TRUE(g.shortcuts->press_for_testing("Escape"));
    EXPECT_TRUE(g.shortcuts->release_for_testing("Escape"));
}

TEST(EscapeCancel, WithoutAServiceTheStoppedTextIsReported)
{
    test_support::ScratchDirectory scratch;
    platform::FakeShell shell({ .paths = app_test::paths_in(scratch.path()) });
    auto refused = enable_escape_cancel_shortcut(shell);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "无法启用 Esc 取消：全局快捷键服务已停止");
    disable_escape_cancel_shortcut(shell);
}

}
}

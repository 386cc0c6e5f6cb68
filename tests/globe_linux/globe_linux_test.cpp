/*
 * Checks that on Linux a Globe shortcut and the macOS settings panes are refused with an error
 * text, without starting the commands macOS would use. The Linux platform classes are first called
 * directly, then registered in a fake shell from which the application state is composed. Decoy
 * programs placed on PATH leave a file when started, and the tests look for that file afterwards.
 * The decoys must exist before the code under test runs, because they work by changing PATH for
 * the whole process.
 */
#include "desktop/globe_shortcut/globe_shortcut_monitor.h"
#include "desktop/globe_shortcut/modifier_mapping.h"
#include "desktop/startup/compose_app_state.h"
#include "desktop/state/app_state.h"
#include "desktop/commands/shortcut_commands.h"
#include "desktop/shortcuts/shortcut_binding.h"
#include "platform/fake/fake_global_shortcuts.h"
#include "platform/fake/fake_shell.h"
#include "platform/linux/linux_command_runner.h"
#include "platform/linux/linux_globe_tap.h"
#include "platform/linux/linux_system_settings.h"
#include "support/file_contents.h"
#include "support/scratch_directory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <sys/stat.h>

namespace {

// A directory at the head of PATH holding programs named like the macOS
// commands, each leaving a mark when run, so a test sees whether anything
// started one.
class DecoyCommands {
public:
    DecoyCommands()
    {
        for (char const* name : { "ioreg", "open" }) {
            auto program = m_scratch.path() / name;
            // For a program found through PATH, $0 is its full path, so running ioreg creates
            // ioreg.ran beside it, the name ran() looks for.
            test_support::write_file(program, "#!/bin/sh\ntouch \"$0.ran\"\necho '<plist><array/></plist>'\n");
            ::chmod(program.c_str(), 0755);
        }
        char const* path = std::getenv("PATH");
        // Copied at once, since the setenv below may invalidate the pointer getenv returned.
        m_saved = path ? path : "";
        ::setenv("PATH", (m_scratch.path().string() + ":" + m_saved).c_str(), 1);
    }
    // This body runs before the members are destroyed, so PATH stops naming the scratch directory
    // before m_scratch goes away.
    ~DecoyCommands() { ::setenv("PATH", m_saved.c_str(), 1); }

    bool ran(char const* name) const { return std::filesystem::exists(m_scratch.path() / (std::string(name) + ".ran")); }

private:
    test_support::ScratchDirectory m_scratch;
    std::string m_saved;
};

TEST(GlobeOnLinux, NoTapCanBeCreatedSoTheMonitorDoesNotStart)
{
    auto started = desktop::GlobeShortcutMonitor::start(std::make_shared<platform::LinuxGlobeTap>(), [](core::ShortcutEdge) { FAIL() << "no edge without a tap"; });
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), "macOS 没有允许 Zorvane 接管地球键事件");
}

TEST(GlobeOnLinux, NeitherIoregNorOpenIsEverStarted)
{
    DecoyCommands decoys;
    platform::LinuxCommandRunner commands;
    // A started decoy would have printed a plist, so an empty result and the missing mark are two
    // separate signs that nothing ran.
    EXPECT_EQ(commands.output_of("ioreg", { "-r", "-c", "AppleHIDKeyboardEventDriverV2", "-a" }), std::nullopt);
    EXPECT_EQ(desktop::modifier_mapping_conflict_message(&commands), std::nullopt);
    EXPECT_FALSE(decoys.ran("ioreg"));

    platform::LinuxSystemSettings settings;
    EXPECT_EQ(desktop::GlobeShortcutMonitor::open_keyboard_settings(&settings).error(), "无法打开 macOS 键盘设置：此系统没有 macOS 系统设置");
    EXPECT_EQ(desktop::GlobeShortcutMonitor::open_accessibility_settings(&settings).error(), "无法打开 macOS 辅助功能设置：此系统没有 macOS 系统设置");
    EXPECT_FALSE(decoys.ran("open"));
}

// The application as it runs here: there is no Globe key, so the binding is
// refused with that reason (no macOS advice, no permission asked for), the
// shortcut in use stays, and the keyboard pane cannot open.
TEST(GlobeOnLinux, TheGlobeBindingIsRefusedBecauseThereIsNoGlobeKey)
{
    DecoyCommands decoys;
    test_support::ScratchDirectory scratch;
    auto root = scratch.path();
    platform::FakeShell shell({ .paths = platform::AppPaths(root / "data", root / "cache", root / "resources", root / "tmp") });
    auto& managed = shell.managed_state();
    auto shortcuts = std::make_shared<platform::FakeGlobalShortcuts>();
    managed.manage<platform::GlobalShortcuts>(shortcuts);
    managed.manage<platform::GlobeTap>(std::make_shared<platform::LinuxGlobeTap>());
    managed.manage<platform::CommandRunner>(std::make_shared<platform::LinuxCommandRunner>());
    managed.manage<platform::SystemSettings>(std::make_shared<platform::LinuxSystemSettings>());
    // The lookup answers none for every name, which keeps the variables of the machine running the
    // test out of the composed state.
    auto state = desktop::compose_app_state(shell, { .environment = [](std::string_view) -> std::optional<std::string> { return std::nullopt; }, .checkout_root = "/nonexistent-checkout" });
    managed.manage(state);

    // An ordinary binding goes in first, so the refusal below has something it could wrongly
    // replace.
    ASSERT_TRUE(desktop::apply_shortcut_binding(shell, *state, "CommandOrControl+Shift+Space", desktop::PromptAccessibility::No));
    auto refused = desktop::apply_shortcut_binding(shell, *state, "Globe", desktop::PromptAccessibility::Yes);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "此系统没有可接管的 🌐 地球键，请改用普通组合键");
    EXPECT_EQ(**state->registered_binding.lock(), "CommandOrControl+Shift+Space");
    // Comparing the whole list also catches a second registration or a leftover Globe entry.
    EXPECT_EQ(shortcuts->registered_for_testing(), (std::vector<std::string> { "CommandOrControl+Shift+Space" }));
    EXPECT_FALSE((*state->globe_monitor.lock())->has_value());
    // Checked before the explicit request below, so it covers the refused binding alone.
    EXPECT_FALSE(decoys.ran("open")) << "no settings pane was asked for";
    EXPECT_EQ(desktop::open_keyboard_settings(shell).error(), "无法打开 macOS 键盘设置：此系统没有 macOS 系统设置");
}

}

/*
 * Opens two panes of the system settings through one helper, which turns an absent service or a
 * failed open into an error text. Each caller supplies the address and the lead-in that says which
 * pane failed.
 */
#include "desktop/globe_shortcut/globe_shortcut_monitor.h"

#include "core/sys.h"
#include "desktop/records/result.h"

#include <fmt/format.h>

namespace desktop {

namespace {

Result<void> open_pane(platform::SystemSettings* settings, std::string_view address, std::string_view lead_in)
{
    if (!settings)
        return std::unexpected(fmt::format("{}{}", lead_in, platform::kNoSystemSettingsText));
    // The lead-in already ends in a colon, so the system's reason is appended without a separator.
    if (auto opened = settings->open_pane(address); !opened)
        return std::unexpected(fmt::format("{}{}", lead_in, core::sys::os_error_text(opened.error())));
    return {};
}

}

Result<void> GlobeShortcutMonitor::open_keyboard_settings(platform::SystemSettings* settings)
{
    return open_pane(settings, "x-apple.systempreferences:com.apple.Keyboard-Settings.extension", "无法打开 macOS 键盘设置：");
}

Result<void> GlobeShortcutMonitor::open_accessibility_settings(platform::SystemSettings* settings)
{
    return open_pane(settings, "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility", "无法打开 macOS 辅助功能设置：");
}

}

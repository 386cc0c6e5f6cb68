#include "desktop/shortcuts/globe_key.h"

#include "platform/shell.h"

#include <fmt/format.h>

namespace desktop {

CommandResult<GlobeShortcutMonitor> UnavailableGlobeKey::start_monitor(platform::Shell&)
{
    return std::unexpected(kGlobeTapRefusedText);
}

CommandResult<void> UnavailableGlobeKey::open_accessibility_settings()
{
    return std::unexpected(fmt::format("无法打开 macOS 辅助功能设置：{}", kNoSystemSettingsText));
}

std::shared_ptr<GlobeKey> globe_key(platform::Shell& app)
{
    if (auto registered = app.managed_state().get<GlobeKey>())
        return registered;
    // Built by the first call that finds nothing registered, then shared by later ones.
    static auto const unavailable = std::make_shared<UnavailableGlobeKey>();
    return unavailable;
}

CommandResult<void> open_keyboard_settings_pane()
{
    return std::unexpected(fmt::format("无法打开 macOS 键盘设置：{}", kNoSystemSettingsText));
}

}

// GlobeKey: what the shortcut binding needs of the Globe-key side: the
// check that the key was not remapped, the monitor that takes it over, and
// the system pane where the user grants the permission for it.
//
// On this system there is no event tap for the Globe key: the stand-in
// `UnavailableGlobeKey` finds no remapping, cannot start a monitor and has
// no system settings to open, each with the text the status shows. A test
// or a later platform puts its own in the shell's managed state under the
// type `GlobeKey`. Called on the command thread and at start-up on the
// main thread; `start_monitor` may block its caller for a short while.
#pragma once

#include "desktop/records/command_result.h"
#include "desktop/state/later_components.h"

#include <memory>
#include <optional>
#include <string>

namespace platform {
class Shell;
}

namespace desktop {

inline constexpr char const* kGlobeTapRefusedText = "macOS 没有允许 Zorvane 接管地球键事件";
inline constexpr char const* kNoSystemSettingsText = "此系统没有 macOS 系统设置";

class GlobeKey {
public:
    virtual ~GlobeKey() = default;

    // The sentence explaining that the keyboard settings turned the Globe
    // key into another modifier, or none.
    virtual std::optional<std::string> modifier_mapping_conflict_message() = 0;
    // A running monitor that delivers the key's edges, or why none runs.
    virtual CommandResult<GlobeShortcutMonitor> start_monitor(platform::Shell& app) = 0;
    virtual CommandResult<void> open_accessibility_settings() = 0;
};

class UnavailableGlobeKey final : public GlobeKey {
public:
    std::optional<std::string> modifier_mapping_conflict_message() override { return std::nullopt; }
    CommandResult<GlobeShortcutMonitor> start_monitor(platform::Shell& app) override;
    CommandResult<void> open_accessibility_settings() override;
};

// The registered GlobeKey, or the stand-in.
std::shared_ptr<GlobeKey> globe_key(platform::Shell& app);

// "无法打开 macOS 键盘设置：{}" with the reason this system has none.
CommandResult<void> open_keyboard_settings_pane();

}

// LinuxSystemSettings: the settings panes of this system, which has no
// macOS System Settings to show them in.
//
// Never starts a program named `open` (here it can be another program):
// every pane answers `kNoSystemSettingsText`. Any thread.
#pragma once

#include "platform/system_settings.h"

namespace platform {

class LinuxSystemSettings final : public SystemSettings {
public:
    core::ErrorOr<void> open_pane(std::string_view address) override;
};

}

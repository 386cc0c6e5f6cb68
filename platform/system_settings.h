// SystemSettings: shows a pane of the system's settings application, named
// by its address ("x-apple.systempreferences:…").
//
// Any thread; returns once the settings application was asked to show the
// pane, without waiting for it. A system without those settings (Linux)
// answers `kNoSystemSettingsText` and starts nothing.
#pragma once

#include "core/error.h"

#include <string_view>

namespace platform {

inline constexpr char const* kNoSystemSettingsText = "此系统没有 macOS 系统设置";

class SystemSettings {
public:
    virtual ~SystemSettings() = default;

    virtual core::ErrorOr<void> open_pane(std::string_view address) = 0;
};

}

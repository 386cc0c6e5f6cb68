// GlobeServices: the platform services the Globe-key side uses, as the
// shell's managed state holds them.
//
// The application registers each by its interface type
// (`platform::GlobeTap`, `platform::CommandRunner`,
// `platform::SystemSettings`, `platform::Accessibility`); one nobody
// registered stays empty, and each operation treats an empty one as a
// system without that service: no tap can be created, no command runs, no
// settings pane opens, the process is not trusted. A plain value; any
// thread may build and use it.
#pragma once

#include "platform/accessibility.h"
#include "platform/command_runner.h"
#include "platform/globe_tap.h"
#include "platform/system_settings.h"

#include <memory>

namespace platform {
class Shell;
}

namespace desktop {

struct GlobeServices {
    std::shared_ptr<platform::GlobeTap> tap;
    std::shared_ptr<platform::CommandRunner> commands;
    std::shared_ptr<platform::SystemSettings> settings;
    std::shared_ptr<platform::Accessibility> accessibility;

    static GlobeServices from_app(platform::Shell& app);
};

// Whether this process is trusted for accessibility; with the prompt the
// system may ask the user to grant it.
bool accessibility_is_trusted(platform::Accessibility* accessibility, platform::AccessibilityPrompt prompt);

}

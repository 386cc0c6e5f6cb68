/*
 * Looks up four services in the shell's managed state and shares ownership of them with the
 * caller, so a copy of the result keeps them alive.
 */
#include "desktop/globe_shortcut/globe_services.h"

#include "platform/shell.h"

namespace desktop {

GlobeServices GlobeServices::from_app(platform::Shell& app)
{
    auto const& managed = app.managed_state();
    return {
        .tap = managed.get<platform::GlobeTap>(),
        .commands = managed.get<platform::CommandRunner>(),
        .settings = managed.get<platform::SystemSettings>(),
        .accessibility = managed.get<platform::Accessibility>(),
    };
}

bool accessibility_is_trusted(platform::Accessibility* accessibility, platform::AccessibilityPrompt prompt)
{
    // The null test comes first, so an absent service never prompts.
    return accessibility && accessibility->is_trusted(prompt);
}

}

#include "platform/linux/x11_accessibility.h"

#include "platform/linux/x11_display.h"

namespace platform {

X11Accessibility::X11Accessibility(std::string display_name)
    : m_display_name(std::move(display_name))
{
}

bool X11Accessibility::is_trusted(AccessibilityPrompt)
{
    // X11 has no permission dialog to open, so a prompt changes nothing.
    auto display = open_x11_display(m_display_name);
    return display && has_xtest(display->get());
}

}

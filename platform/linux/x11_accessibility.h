// X11Accessibility: trust for synthetic key events on X11.
//
// Trusted when the display can be opened and offers XTest, asked afresh at
// every call (a display that went away is noticed). Any thread: each call
// uses a connection of its own.
#pragma once

#include "platform/accessibility.h"

#include <string>

namespace platform {

class X11Accessibility final : public Accessibility {
public:
    explicit X11Accessibility(std::string display_name = {});

    bool is_trusted(AccessibilityPrompt prompt) override;

private:
    std::string m_display_name;
};

}

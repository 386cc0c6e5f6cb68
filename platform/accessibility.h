// Accessibility: whether this process may send synthetic key events to
// other applications (the paste keystroke).
//
// Any thread. On Linux there is no permission to ask for: the process is
// trusted when an X display can be opened and it offers the XTest
// extension, and the prompting variant answers the same without showing
// anything.
#pragma once

namespace platform {

enum class AccessibilityPrompt {
    No,
    Yes,
};

class Accessibility {
public:
    virtual ~Accessibility() = default;

    virtual bool is_trusted(AccessibilityPrompt prompt) = 0;
};

}

// The Escape shortcut: registered while a dictation can still be
// cancelled, so that Escape cancels it from any application.
//
// A hold-mode dictation runs while the binding's keys are down, so Escape
// is registered alone and together with every combination of the binding's
// modifiers: it cancels with or without them held. The registrations are
// kept in `AppState::escape_accelerators` and released together.
//
// Called by the dictation steps and the completion step on their own
// threads; the press handler runs on the service's handler thread and must
// not wait for the Host lock. Escape is never stored as the dictation
// binding. The handler the dictation registers lives with the cancel
// (dictation/escape_cancel.h); the unregistering, and the withdrawal of
// the whole cancel offer, are here, below the completion step that needs
// them too.
#pragma once

#include "desktop/records/result.h"
#include "desktop/state/host.h"
#include "platform/accelerator.h"

#include <functional>
#include <string>
#include <vector>

namespace platform {
class Shell;
}

namespace desktop {

inline constexpr char const* kEscapeAccelerator = "Escape";

// Escape alone first, then with each non-empty combination of `modifiers`,
// fewer modifiers first: "Escape", "Control+Escape", "Shift+Escape",
// "Control+Shift+Escape" for Control and Shift.
std::vector<std::string> escape_accelerators(platform::ModifierSet modifiers);

// The modifiers a binding holds on this system; none for a binding that is
// not an accelerator (the Globe key).
platform::ModifierSet binding_modifiers(std::string_view binding);

// Registers Escape with `on_press` (called for presses only) unless it is
// registered already, and with the combinations of `modifiers` beside it.
// Fails only when Escape alone cannot be registered; a combination another
// program holds is left out.
Result<void> register_escape_shortcut(platform::Shell& app, platform::ModifierSet modifiers, std::function<void()> on_press);
// Unregisters every registration of Escape; a failure changes nothing.
void disable_escape_cancel_shortcut(platform::Shell& app);

// The cancel offer withdrawn: the window's cancel button and the Escape
// flag off, and Escape unregistered. With the Host lock held; emits
// nothing.
void withdraw_cancel_offer(platform::Shell& app, Host& host);

}

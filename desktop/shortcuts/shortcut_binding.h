// The dictation shortcut's binding: checking it, and making it the active
// one (an accelerator registered with the global-shortcut service, or the
// Globe key served by its monitor).
//
// Called by the setup hook on the main thread and by the settings commands
// on the Host command lane, one at a time. `apply_shortcut_binding` takes the
// locks of the registered binding and of the Globe monitor one after the
// other, never both and never across a call of the service, and the
// repository lock only to read the stored mode; it takes no Host lock. A
// monitor is stopped after its lock was released. At most one kind of
// binding is active afterwards: a successful apply of either kind removes
// the other.
#pragma once

#include "desktop/records/result.h"

#include <string>
#include <string_view>

namespace platform {
class Shell;
}

namespace desktop {

class AppState;

enum class PromptAccessibility {
    No,
    Yes,
};

// The result of a successful apply: whether the binding is active, and the
// sentence for the status.
struct ShortcutRegistrationStatus {
    std::string message;
    bool registered { false };

    bool operator==(ShortcutRegistrationStatus const&) const = default;
};

// The refusal of the Globe binding on a system without a Globe key: the
// settings keep a stored one, and it stays inactive with this reason.
inline constexpr char const* kGlobeKeyUnavailableText = "此系统没有可接管的 🌐 地球键，请改用普通组合键";

// "globe" in any ASCII case passes; anything else must parse as an
// accelerator with at least one modifier.
Result<void> validate_shortcut_binding(std::string_view binding);

Result<ShortcutRegistrationStatus> apply_shortcut_binding(platform::Shell& app, AppState& state, std::string_view binding, PromptAccessibility prompt);

}

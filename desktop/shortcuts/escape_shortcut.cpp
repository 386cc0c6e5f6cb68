/*
 * Registers Escape together with the modifier combinations of a binding, and takes them back as a
 * group. `escape_accelerators` builds the names, `register_escape_shortcut` offers them to the
 * shortcut service and adds the accepted ones to the list in `AppState`, and
 * `disable_escape_cancel_shortcut` empties that list and unregisters what it held.
 */
#include "desktop/shortcuts/escape_shortcut.h"

#include "desktop/records/result.h"
#include "desktop/shortcuts/shortcut_service.h"
#include "desktop/state/app_state.h"
#include "platform/shell.h"

#include <algorithm>
#include <array>
#include <bit>
#include <fmt/format.h>

namespace desktop {

namespace {

struct ModifierName {
    platform::Modifier modifier;
    char const* name;
};

// In the order accelerators are written.
constexpr std::array<ModifierName, 4> kModifierNames { {
    { platform::Modifier::Super, "Super" },
    { platform::Modifier::Control, "Control" },
    { platform::Modifier::Alt, "Alt" },
    { platform::Modifier::Shift, "Shift" },
} };

}

std::vector<std::string> escape_accelerators(platform::ModifierSet modifiers)
{
    std::vector<ModifierName> present;
    for (auto const& named : kModifierNames) {
        if (modifiers.has(named.modifier))
            present.push_back(named);
    }
    std::vector<unsigned> subsets;
    // Each number is a bit mask over `present`: bit i stands for `present[i]`. Two modifiers give
    // the masks 0 to 3, all four give 0 to 15.
    for (unsigned subset = 0; subset < (1u << present.size()); ++subset)
        subsets.push_back(subset);
    // Ordered by the number of set bits; the stable sort leaves equal counts in numeric order. For
    // three modifiers 0 to 7 becomes 0, 1, 2, 4, 3, 5, 6, 7. Mask 0 stays first, which the
    // registration relies on.
    std::ranges::stable_sort(subsets, {}, [](unsigned subset) { return std::popcount(subset); });

    std::vector<std::string> accelerators;
    for (unsigned subset : subsets) {
        std::string text;
        for (std::size_t i = 0; i < present.size(); ++i) {
            if (subset & (1u << i))
                text += fmt::format("{}+", present[i].name);
        }
        accelerators.push_back(text + kEscapeAccelerator);
    }
    return accelerators;
}

platform::ModifierSet binding_modifiers(std::string_view binding)
{
    auto parsed = platform::parse_accelerator(binding);
    // With the empty set, `escape_accelerators` yields Escape alone.
    return parsed ? parsed->held_modifiers : platform::ModifierSet {};
}

Result<void> register_escape_shortcut(platform::Shell& app, platform::ModifierSet modifiers, std::function<void()> on_press)
{
    auto service = global_shortcuts(app);
    // Escape alone stands for the whole group: if it is registered, the new handler and modifiers
    // are dropped and the call still succeeds.
    if (service->is_registered(kEscapeAccelerator))
        return {};
    auto handler = [on_press = std::move(on_press)](platform::ShortcutEvent event) {
        if (event.state == platform::ShortcutState::Pressed)
            on_press();
    };
    std::vector<std::string> registered;
    for (auto const& accelerator : escape_accelerators(modifiers)) {
        auto done = service->register_shortcut(accelerator, handler);
        if (done) {
            registered.push_back(accelerator);
        } else if (accelerator == kEscapeAccelerator) {
            // Escape is first in the list, so nothing has been registered when this return is
            // taken and nothing needs undoing.
            return std::unexpected(fmt::format("无法启用 Esc 取消：{}", done.error().text()));
        }
    }
    if (auto state = app.managed_state().get<AppState>()) {
        (void)state->escape_accelerators.with_locked([&](std::vector<std::string>& kept) {
            // Appended, not assigned, so that names already in the list are still released later.
            kept.insert(kept.end(), registered.begin(), registered.end());
        });
    }
    return {};
}

void disable_escape_cancel_shortcut(platform::Shell& app)
{
    // The list is taken out under its lock and worked through afterwards, so the service is not
    // called with that lock held.
    std::vector<std::string> registered;
    if (auto state = app.managed_state().get<AppState>()) {
        (void)state->escape_accelerators.with_locked([&](std::vector<std::string>& kept) { registered = std::exchange(kept, {}); });
    }
    // Escape is tried even when the list lacks it, as when there was no `AppState` to record it
    // in.
    if (std::ranges::find(registered, kEscapeAccelerator) == registered.end())
        registered.insert(registered.begin(), kEscapeAccelerator);
    auto service = global_shortcuts(app);
    for (auto const& accelerator : registered) {
        // Names no longer registered are skipped, and a failed unregistering is ignored so that
        // the rest still get their turn.
        if (service->is_registered(accelerator))
            (void)service->unregister_shortcut(accelerator);
    }
}

void withdraw_cancel_offer(platform::Shell& app, Host& host)
{
    // Both flags go off whatever becomes of the unregistering, which reports no result.
    host.cancel_available = false;
    host.escape_cancel_registered = false;
    disable_escape_cancel_shortcut(app);
}

}

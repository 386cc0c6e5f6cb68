#include "desktop/shortcuts/shortcut_binding.h"

#include "desktop/globe_shortcut/globe_services.h"
#include "desktop/globe_shortcut/globe_shortcut_monitor.h"
#include "desktop/globe_shortcut/modifier_mapping.h"
#include "desktop/records/result.h"
#include "desktop/records/shortcut_text.h"
#include "desktop/repository/settings.h"
#include "desktop/shortcuts/shortcut_edge.h"
#include "desktop/shortcuts/shortcut_service.h"
#include "desktop/state/app_state.h"
#include "platform/accelerator.h"
#include "platform/shell.h"

#include <fmt/format.h>
#include <optional>
#include <utility>

namespace desktop {

namespace {

constexpr char const* kReadBindingText = "无法读取当前全局快捷键。";
constexpr char const* kClearBindingText = "无法更新当前全局快捷键。";
constexpr char const* kStoreBindingText = "无法保存当前全局快捷键。";
constexpr char const* kReadMonitorText = "无法读取地球键监听状态。";
constexpr char const* kStopMonitorText = "无法更新地球键监听状态。";
constexpr char const* kRollBackMonitorText = "无法回退地球键监听状态。";

using Status = Result<ShortcutRegistrationStatus>;

std::string disable_failed(std::string_view previous, core::Error const& error)
{
    return fmt::format("无法停用旧快捷键 {}：{}", shortcut_binding_label(previous), error.text());
}

ShortcutRegistrationStatus registered(AppState const& state, std::string_view binding)
{
    return { .message = shortcut_registered_message(binding, state.current_shortcut_mode()), .registered = true };
}

Result<std::optional<std::string>> previous_binding(AppState const& state)
{
    auto guard = state.registered_binding.lock();
    if (!guard)
        return std::unexpected(kReadBindingText);
    return **guard;
}

Result<void> set_binding(AppState const& state, std::optional<std::string> binding, char const* poisoned_text)
{
    auto guard = state.registered_binding.lock();
    if (!guard)
        return std::unexpected(poisoned_text);
    **guard = std::move(binding);
    return {};
}

// Takes the monitor out of its slot and stops it once the lock is let go.
Result<void> stop_monitor(AppState const& state, char const* poisoned_text)
{
    std::optional<GlobeShortcutMonitor> taken;
    {
        auto guard = state.globe_monitor.lock();
        if (!guard)
            return std::unexpected(poisoned_text);
        taken = std::exchange(**guard, std::nullopt);
    }
    taken.reset();
    return {};
}

// Edges of the dictation shortcut arrive on the service's handler thread.
platform::ShortcutHandler dictation_handler(platform::Shell& app)
{
    return [&app](platform::ShortcutEvent event) {
        auto state = app.managed_state().get<AppState>();
        if (!state)
            return;
        handle_shortcut_edge(app, *state, event.state == platform::ShortcutState::Pressed ? core::ShortcutEdge::Press : core::ShortcutEdge::Release);
    };
}

// Edges of the Globe key arrive on the monitor's thread. The state is held
// weakly: a monitor is stopped while its AppState goes away, and the release
// it delivers then finds nothing to stop.
GlobeShortcutMonitor::EdgeSink globe_handler(platform::Shell& app)
{
    return [&app, weak = std::weak_ptr(app.managed_state().get<AppState>())](core::ShortcutEdge edge) {
        if (auto state = weak.lock())
            handle_shortcut_edge(app, *state, edge);
    };
}

// Two texts for the keys the keyboard holds alike ("CommandOrControl" and
// "Control" are both Control here).
bool same_chord(std::string_view a, std::string_view b)
{
    auto first = platform::parse_accelerator(a);
    auto second = platform::parse_accelerator(b);
    return first && second && first->chord() == second->chord();
}

Status apply_accelerator(platform::Shell& app, AppState& state, std::string_view binding)
{
    auto service = global_shortcuts(app);
    auto previous = previous_binding(state);
    if (!previous)
        return std::unexpected(previous.error());
    if (*previous == binding && service->is_registered(binding))
        return registered(state, binding);
    // A new spelling of the chord already grabbed for dictation: the grab
    // and its handler stay, only the record takes the new text (grabbing it
    // again would be refused as registered already).
    if (*previous && same_chord(**previous, binding) && service->is_registered(binding)) {
        if (auto stored = set_binding(state, std::string(binding), kStoreBindingText); !stored)
            return std::unexpected(stored.error());
        return registered(state, binding);
    }

    if (auto added = service->register_shortcut(binding, dictation_handler(app)); !added)
        return std::unexpected(fmt::format("无法启用 {}：{}", shortcut_binding_label(binding), added.error().text()));
    if (*previous && **previous != binding) {
        if (auto removed = service->unregister_shortcut(**previous); !removed) {
            (void)service->unregister_shortcut(binding);
            return std::unexpected(disable_failed(**previous, removed.error()));
        }
    }
    // The new accelerator stays registered even when the bookkeeping
    // below fails: the user's key works, only the record of it is lost.
    if (auto stopped = stop_monitor(state, kStopMonitorText); !stopped)
        return std::unexpected(stopped.error());
    if (auto stored = set_binding(state, std::string(binding), kStoreBindingText); !stored)
        return std::unexpected(stored.error());
    return registered(state, binding);
}

// The remapped Globe key cannot be served; whatever served the shortcut
// before is switched off so that the key the user sees as chosen is the
// only one.
Status apply_remapped_globe(platform::Shell& app, AppState& state, std::string conflict)
{
    if (auto stopped = stop_monitor(state, kStopMonitorText); !stopped)
        return std::unexpected(stopped.error());
    auto previous = previous_binding(state);
    if (!previous)
        return std::unexpected(previous.error());
    if (*previous) {
        if (auto removed = global_shortcuts(app)->unregister_shortcut(**previous); !removed)
            return std::unexpected(disable_failed(**previous, removed.error()));
    }
    if (auto cleared = set_binding(state, std::nullopt, kClearBindingText); !cleared)
        return std::unexpected(cleared.error());
    return ShortcutRegistrationStatus { .message = std::move(conflict), .registered = false };
}

Status apply_globe(platform::Shell& app, AppState& state, PromptAccessibility prompt)
{
    auto globe = GlobeServices::from_app(app);
    // Refused before anything changes: the shortcut in use stays, and the
    // settings command stores nothing.
    if (globe.tap && !globe.tap->system_has_globe_key())
        return std::unexpected(kGlobeKeyUnavailableText);
    if (auto conflict = modifier_mapping_conflict_message(globe.commands.get()))
        return apply_remapped_globe(app, state, std::move(*conflict));

    if (prompt == PromptAccessibility::Yes && !accessibility_is_trusted(globe.accessibility.get(), platform::AccessibilityPrompt::No))
        (void)accessibility_is_trusted(globe.accessibility.get(), platform::AccessibilityPrompt::Yes);

    std::optional<std::string> start_error;
    {
        auto guard = state.globe_monitor.lock();
        if (!guard)
            return std::unexpected(kReadMonitorText);
        if (!**guard) {
            auto started = GlobeShortcutMonitor::start(globe.tap, globe_handler(app));
            if (started)
                **guard = std::move(*started);
            else
                start_error = std::move(started.error());
        }
    }

    auto previous = previous_binding(state);
    if (!previous)
        return std::unexpected(previous.error());
    if (*previous) {
        if (auto removed = global_shortcuts(app)->unregister_shortcut(**previous); !removed) {
            if (auto stopped = stop_monitor(state, kRollBackMonitorText); !stopped)
                return std::unexpected(stopped.error());
            return std::unexpected(disable_failed(**previous, removed.error()));
        }
    }
    if (auto cleared = set_binding(state, std::nullopt, kClearBindingText); !cleared)
        return std::unexpected(cleared.error());

    if (!start_error)
        return registered(state, kGlobeShortcutBinding);
    if (prompt == PromptAccessibility::Yes)
        (void)GlobeShortcutMonitor::open_accessibility_settings(globe.settings.get());
    return ShortcutRegistrationStatus {
        .message = fmt::format("🌐 地球键尚未接管（{}）。请在 macOS 的“隐私与安全性”中允许 Zorvane 的辅助功能，然后点击“授权并重试”；若系统另外询问输入监控，也请允许。启用前系统仍会按“更改输入法”处理它。", *start_error),
        .registered = false,
    };
}

}

Result<void> validate_shortcut_binding(std::string_view binding)
{
    if (is_globe_binding(binding))
        return {};
    auto accelerator = platform::parse_accelerator(binding);
    if (!accelerator)
        return std::unexpected(fmt::format("无法识别这个组合键：{}", accelerator.error().text()));
    if (accelerator->modifiers.empty())
        return std::unexpected("普通快捷键至少需要一个修饰键，例如 ⌘、⌥、⌃ 或 ⇧。");
    return {};
}

Result<ShortcutRegistrationStatus> apply_shortcut_binding(platform::Shell& app, AppState& state, std::string_view binding, PromptAccessibility prompt)
{
    if (auto valid = validate_shortcut_binding(binding); !valid)
        return std::unexpected(valid.error());
    if (is_globe_binding(binding))
        return apply_globe(app, state, prompt);
    return apply_accelerator(app, state, binding);
}

}

/*
 * Applies the stored Globe binding again on request and opens the keyboard settings. The retry
 * works on a copy of the settings, stops with its own error text at the first step that fails, and
 * writes the Host once at the end, so the status shown and the reply come from the same change.
 */
#include "desktop/commands/shortcut_commands.h"

#include "desktop/globe_shortcut/globe_services.h"
#include "desktop/globe_shortcut/globe_shortcut_monitor.h"
#include "desktop/records/result.h"
#include "desktop/records/shortcut_text.h"
#include "desktop/repository/repository_state.h"
#include "desktop/repository/settings.h"
#include "desktop/state/app_state.h"
#include "desktop/state/host.h"
#include "desktop/status/change_host.h"

namespace desktop {

Result<HostStatus> retry_globe_shortcut(platform::Shell& app, AppState& state)
{
    // Copied out so that nothing refers into the repository after the lock is released. The outer
    // result reports a failed read, the empty optional inside it means no settings are stored.
    auto read = state.repository_state.with_locked([](RepositoryState const& current) -> std::optional<Settings> {
        if (auto const* stored = current.stored_settings())
            return *stored;
        return std::nullopt;
    });
    if (!read)
        return std::unexpected("无法读取地球键设置。");
    if (!*read)
        return std::unexpected("本地设置不可用。");
    auto const stored = std::move(**read);
    if (!is_globe_binding(stored.shortcutBinding))
        return std::unexpected("请先在设置中选择“🌐 地球键”并保存。");

    // An error returns before the Host is touched. Success can still mean not registered, and then
    // the message from applying the binding is shown.
    auto applied = apply_shortcut_binding(app, state, stored.shortcutBinding, PromptAccessibility::Yes);
    if (!applied)
        return std::unexpected(applied.error());
    auto sentence = applied->registered ? shortcut_registered_message(stored.shortcutBinding, stored.shortcutMode) : std::move(applied->message);

    return change_host_and_reply(app, state.host, "无法更新地球键状态。", [&](Host& host) {
        host.shortcut_label = shortcut_binding_label(stored.shortcutBinding);
        host.shortcut_registered = applied->registered;
        // Copied here because the next line moves the sentence away.
        host.shortcut_message = sentence;
        host.message = std::move(sentence);
    });
}

Result<void> open_keyboard_settings(platform::Shell& app)
{
    return GlobeShortcutMonitor::open_keyboard_settings(GlobeServices::from_app(app).settings.get());
}

}

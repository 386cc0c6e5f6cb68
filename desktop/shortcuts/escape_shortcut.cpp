#include "desktop/shortcuts/escape_shortcut.h"

#include "desktop/shortcuts/shortcut_service.h"

#include <fmt/format.h>

namespace desktop {

CommandResult<void> register_escape_shortcut(platform::Shell& app, std::function<void()> on_press)
{
    auto service = global_shortcuts(app);
    if (service->is_registered(kEscapeAccelerator))
        return {};
    auto registered = service->register_shortcut(kEscapeAccelerator, [on_press = std::move(on_press)](platform::ShortcutEvent event) {
        if (event.state == platform::ShortcutState::Pressed)
            on_press();
    });
    if (!registered)
        return std::unexpected(fmt::format("无法启用 Esc 取消：{}", registered.error().text()));
    return {};
}

void disable_escape_cancel_shortcut(platform::Shell& app)
{
    auto service = global_shortcuts(app);
    if (service->is_registered(kEscapeAccelerator))
        (void)service->unregister_shortcut(kEscapeAccelerator);
}

}

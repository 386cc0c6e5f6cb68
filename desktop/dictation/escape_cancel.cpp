#include "desktop/dictation/escape_cancel.h"

#include "desktop/dictation/dictation_steps.h"
#include "desktop/shortcuts/shortcut_service.h"
#include "desktop/state/app_state.h"
#include "platform/shell.h"

#include <fmt/format.h>

namespace desktop {

CommandResult<void> enable_escape_cancel_shortcut(platform::Shell& app)
{
    auto service = global_shortcuts(app);
    if (service->is_registered(kEscapeAccelerator))
        return {};
    auto registered = service->register_shortcut(kEscapeAccelerator, [&app](platform::ShortcutEvent event) {
        if (event.state != platform::ShortcutState::Pressed)
            return;
        if (auto state = app.managed_state().get<AppState>())
            (void)request_dictation_cancel(app, *state);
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

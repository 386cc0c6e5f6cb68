/*
 * Answers the shortcut calls with fixed results. Starting the executor gives an error, but
 * applying a binding succeeds and puts its message in the status, so a caller must look at
 * `registered` as well.
 */
#include "desktop/shell/commands/shortcut_commands.h"

#include "desktop/shell/commands/not_implemented.h"

namespace desktop {

CommandResult<void> start_shortcut_executor(platform::Shell&)
{
    return std::unexpected("此版本尚未实现");
}

CommandResult<ShortcutRegistrationStatus> apply_shortcut_binding(platform::Shell&, AppState&, std::string_view, PromptAccessibility)
{
    return ShortcutRegistrationStatus { .message = "此版本尚未实现全局快捷键；仍可使用下方手动录音按钮。", .registered = false };
}

CommandResult<HostStatus> retry_globe_shortcut(platform::Shell&, AppState&)
{
    return not_implemented<HostStatus>();
}

CommandResult<void> open_keyboard_settings()
{
    return not_implemented<void>();
}

}
